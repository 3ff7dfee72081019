// mont_adx16_square.S: the 32-limb square of a 16-limb number with BMI2/ADX,
// for the 16-limb Montgomery square (mont_adx.h), which reduces it with
// kit_mont_redc_adx16. System V ABI:
//   void kit_square_product_adx16(const uint64_t *a, uint64_t *t)
// t[0 .. 31] = a^2; t is not a.
//
// Constant time: every instruction runs whatever the values, and no address
// depends on them.
//
// The cross products a[i] * a[j], i < j, once: row i adds a[i] * a[i+1 .. 15]
// to limbs 2i+1 .. i+16, after which limbs 2i+1 and 2i+2 are final. The
// limbs 2i+1 .. 2i+8 of a row are in registers (%rcx, %r8 .. %r15, given out
// as limbs enter and leave), the others in t, read and written once per row
// through %rbp. mulx leaves the flags alone, so adcx (carry flag) adds the
// low halves of the products and adox (overflow flag) the high halves, which
// wait in %rbx for the next step; mov keeps the flags too. Then t = 2t + the
// squares a[k]^2 at limbs 2k, 2k+1: adcx doubles (x + x + carry), adox adds.

#include "mont_adx_common.inc"

// Limb k of t = 2 * limb k + the half of a square in x, with the carries.
.macro kit_sq_double k, x
	movq	8*\k(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	\x, %rbp
	movq	%rbp, 8*\k(%rsi)
.endm

	.text
	.globl	kit_square_product_adx16
	.hidden	kit_square_product_adx16
	.type	kit_square_product_adx16, @function
	.p2align 4
kit_square_product_adx16:
	kit_enter 0
	// Row 0, a[0] * a[1 .. 15] into limbs 1 .. 16 (nothing there yet): one
	// carry chain, limbs 1 .. 8 in registers, the high halves of the rest
	// alternating between %rbx and %rbp on their way to t.
	movq	0(%rdi), %rdx
	mulx	8(%rdi), %rcx, %r8
	mulx	16(%rdi), %rax, %r9
	addq	%rax, %r8
	mulx	24(%rdi), %rax, %r10
	adcq	%rax, %r9
	mulx	32(%rdi), %rax, %r11
	adcq	%rax, %r10
	mulx	40(%rdi), %rax, %r12
	adcq	%rax, %r11
	mulx	48(%rdi), %rax, %r13
	adcq	%rax, %r12
	mulx	56(%rdi), %rax, %r14
	adcq	%rax, %r13
	mulx	64(%rdi), %rax, %rbx
	adcq	%rax, %r14
	mulx	72(%rdi), %rax, %rbp
	adcq	%rax, %rbx
	movq	%rbx, 72(%rsi)
	mulx	80(%rdi), %rax, %rbx
	adcq	%rax, %rbp
	movq	%rbp, 80(%rsi)
	mulx	88(%rdi), %rax, %rbp
	adcq	%rax, %rbx
	movq	%rbx, 88(%rsi)
	mulx	96(%rdi), %rax, %rbx
	adcq	%rax, %rbp
	movq	%rbp, 96(%rsi)
	mulx	104(%rdi), %rax, %rbp
	adcq	%rax, %rbx
	movq	%rbx, 104(%rsi)
	mulx	112(%rdi), %rax, %rbx
	adcq	%rax, %rbp
	movq	%rbp, 112(%rsi)
	mulx	120(%rdi), %rax, %rbp
	adcq	%rax, %rbx
	movq	%rbx, 120(%rsi)
	adcq	$0, %rbp
	movq	%rbp, 128(%rsi)
	// Rows 1 .. 14; before each, its two final limbs leave the registers for
	// t and the two limbs at the top of its window come in from t.
	movq	%rcx, 8(%rsi)
	movq	%r8, 16(%rsi)
	movq	72(%rsi), %r15
	movq	80(%rsi), %rcx
	kit_sq_row 1, 136(%rsi), %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rcx, mem, mem, mem, mem, mem, mem
	movq	%r9, 24(%rsi)
	movq	%r10, 32(%rsi)
	movq	88(%rsi), %r8
	movq	96(%rsi), %r9
	kit_sq_row 2, 144(%rsi), %r11, %r12, %r13, %r14, %r15, %rcx, %r8, %r9, mem, mem, mem, mem, mem
	movq	%r11, 40(%rsi)
	movq	%r12, 48(%rsi)
	movq	104(%rsi), %r10
	movq	112(%rsi), %r11
	kit_sq_row 3, 152(%rsi), %r13, %r14, %r15, %rcx, %r8, %r9, %r10, %r11, mem, mem, mem, mem
	movq	%r13, 56(%rsi)
	movq	%r14, 64(%rsi)
	movq	120(%rsi), %r12
	movq	128(%rsi), %r13
	kit_sq_row 4, 160(%rsi), %r15, %rcx, %r8, %r9, %r10, %r11, %r12, %r13, mem, mem, mem
	movq	%r15, 72(%rsi)
	movq	%rcx, 80(%rsi)
	movq	136(%rsi), %r14
	movq	144(%rsi), %r15
	kit_sq_row 5, 168(%rsi), %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, mem, mem
	movq	%r8, 88(%rsi)
	movq	%r9, 96(%rsi)
	movq	152(%rsi), %rcx
	movq	160(%rsi), %r8
	kit_sq_row 6, 176(%rsi), %r10, %r11, %r12, %r13, %r14, %r15, %rcx, %r8, mem
	movq	%r10, 104(%rsi)
	movq	%r11, 112(%rsi)
	movq	168(%rsi), %r9
	movq	176(%rsi), %r10
	kit_sq_row 7, 184(%rsi), %r12, %r13, %r14, %r15, %rcx, %r8, %r9, %r10
	movq	%r12, 120(%rsi)
	movq	%r13, 128(%rsi)
	movq	184(%rsi), %r11
	kit_sq_row 8, %r12, %r14, %r15, %rcx, %r8, %r9, %r10, %r11
	movq	%r14, 136(%rsi)
	movq	%r15, 144(%rsi)
	kit_sq_row 9, %r13, %rcx, %r8, %r9, %r10, %r11, %r12
	movq	%rcx, 152(%rsi)
	movq	%r8, 160(%rsi)
	kit_sq_row 10, %r14, %r9, %r10, %r11, %r12, %r13
	movq	%r9, 168(%rsi)
	movq	%r10, 176(%rsi)
	kit_sq_row 11, %r15, %r11, %r12, %r13, %r14
	movq	%r11, 184(%rsi)
	movq	%r12, 192(%rsi)
	kit_sq_row 12, %rcx, %r13, %r14, %r15
	movq	%r13, 200(%rsi)
	movq	%r14, 208(%rsi)
	kit_sq_row 13, %r8, %r15, %rcx
	movq	%r15, 216(%rsi)
	movq	%rcx, 224(%rsi)
	kit_sq_row 14, %r9, %r8
	movq	%r8, 232(%rsi)
	movq	%r9, 240(%rsi)
	// t = 2t + the squares; limbs 0 and 31 of the cross products are 0.
	xorl	%eax, %eax
	movq	0(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	%rax, 0(%rsi)
	kit_sq_double 1, %rbx
	movq	8(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 2, %rax
	kit_sq_double 3, %rbx
	movq	16(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 4, %rax
	kit_sq_double 5, %rbx
	movq	24(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 6, %rax
	kit_sq_double 7, %rbx
	movq	32(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 8, %rax
	kit_sq_double 9, %rbx
	movq	40(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 10, %rax
	kit_sq_double 11, %rbx
	movq	48(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 12, %rax
	kit_sq_double 13, %rbx
	movq	56(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 14, %rax
	kit_sq_double 15, %rbx
	movq	64(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 16, %rax
	kit_sq_double 17, %rbx
	movq	72(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 18, %rax
	kit_sq_double 19, %rbx
	movq	80(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 20, %rax
	kit_sq_double 21, %rbx
	movq	88(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 22, %rax
	kit_sq_double 23, %rbx
	movq	96(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 24, %rax
	kit_sq_double 25, %rbx
	movq	104(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 26, %rax
	kit_sq_double 27, %rbx
	movq	112(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 28, %rax
	kit_sq_double 29, %rbx
	movq	120(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	kit_sq_double 30, %rax
	movl	$0, %ecx
	adcx	%rcx, %rbx
	adox	%rcx, %rbx
	movq	%rbx, 248(%rsi)
	kit_leave 0
	.size	kit_square_product_adx16, .-kit_square_product_adx16

	.section .note.GNU-stack,"",@progbits
