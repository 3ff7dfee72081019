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

#include "mont_adx_frame.inc"

	.text
	.globl	kit_square_product_adx16
	.hidden	kit_square_product_adx16
	.type	kit_square_product_adx16, @function
	.p2align 4
kit_square_product_adx16:
	kit_enter 0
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
	movq	%rcx, 8(%rsi)
	movq	%r8, 16(%rsi)
	movq	72(%rsi), %r15
	movq	80(%rsi), %rcx
	movq	8(%rdi), %rdx
	xorl	%eax, %eax
	mulx	16(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	24(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	32(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	40(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	48(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	56(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	64(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	movq	88(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 88(%rsi)
	movq	96(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 96(%rsi)
	movq	104(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 104(%rsi)
	movq	112(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 112(%rsi)
	movq	120(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 120(%rsi)
	movq	128(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 128(%rsi)
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, 136(%rsi)
	movq	%r9, 24(%rsi)
	movq	%r10, 32(%rsi)
	movq	88(%rsi), %r8
	movq	96(%rsi), %r9
	movq	16(%rdi), %rdx
	xorl	%eax, %eax
	mulx	24(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	32(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	40(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	48(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	56(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	64(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	adox	%rbx, %r8
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %r8
	adox	%rbx, %r9
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %r9
	movq	104(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 104(%rsi)
	movq	112(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 112(%rsi)
	movq	120(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 120(%rsi)
	movq	128(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 128(%rsi)
	movq	136(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 136(%rsi)
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, 144(%rsi)
	movq	%r11, 40(%rsi)
	movq	%r12, 48(%rsi)
	movq	104(%rsi), %r10
	movq	112(%rsi), %r11
	movq	24(%rdi), %rdx
	xorl	%eax, %eax
	mulx	32(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	40(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	48(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	56(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	adox	%rbx, %r8
	mulx	64(%rdi), %rax, %rbx
	adcx	%rax, %r8
	adox	%rbx, %r9
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %r11
	movq	120(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 120(%rsi)
	movq	128(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 128(%rsi)
	movq	136(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 136(%rsi)
	movq	144(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 144(%rsi)
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, 152(%rsi)
	movq	%r13, 56(%rsi)
	movq	%r14, 64(%rsi)
	movq	120(%rsi), %r12
	movq	128(%rsi), %r13
	movq	32(%rdi), %rdx
	xorl	%eax, %eax
	mulx	40(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	48(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	adox	%rbx, %r8
	mulx	56(%rdi), %rax, %rbx
	adcx	%rax, %r8
	adox	%rbx, %r9
	mulx	64(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %r13
	movq	136(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 136(%rsi)
	movq	144(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 144(%rsi)
	movq	152(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 152(%rsi)
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, 160(%rsi)
	movq	%r15, 72(%rsi)
	movq	%rcx, 80(%rsi)
	movq	136(%rsi), %r14
	movq	144(%rsi), %r15
	movq	40(%rdi), %rdx
	xorl	%eax, %eax
	mulx	48(%rdi), %rax, %rbx
	adcx	%rax, %r8
	adox	%rbx, %r9
	mulx	56(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	64(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %r15
	movq	152(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 152(%rsi)
	movq	160(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 160(%rsi)
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, 168(%rsi)
	movq	%r8, 88(%rsi)
	movq	%r9, 96(%rsi)
	movq	152(%rsi), %rcx
	movq	160(%rsi), %r8
	movq	48(%rdi), %rdx
	xorl	%eax, %eax
	mulx	56(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	64(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	adox	%rbx, %r8
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r8
	movq	168(%rsi), %rbp
	adox	%rbx, %rbp
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, 168(%rsi)
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, 176(%rsi)
	movq	%r10, 104(%rsi)
	movq	%r11, 112(%rsi)
	movq	168(%rsi), %r9
	movq	176(%rsi), %r10
	movq	56(%rdi), %rdx
	xorl	%eax, %eax
	mulx	64(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	adox	%rbx, %r8
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %r8
	adox	%rbx, %r9
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %r10
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, 184(%rsi)
	movq	%r12, 120(%rsi)
	movq	%r13, 128(%rsi)
	movq	184(%rsi), %r11
	movq	64(%rdi), %rdx
	xorl	%eax, %eax
	mulx	72(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	adox	%rbx, %r8
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %r8
	adox	%rbx, %r9
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %r11
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, %r12
	movq	%r14, 136(%rsi)
	movq	%r15, 144(%rsi)
	movq	72(%rdi), %rdx
	xorl	%eax, %eax
	mulx	80(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	adox	%rbx, %r8
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %r8
	adox	%rbx, %r9
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %r12
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, %r13
	movq	%rcx, 152(%rsi)
	movq	%r8, 160(%rsi)
	movq	80(%rdi), %rdx
	xorl	%eax, %eax
	mulx	88(%rdi), %rax, %rbx
	adcx	%rax, %r9
	adox	%rbx, %r10
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %r10
	adox	%rbx, %r11
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %r13
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, %r14
	movq	%r9, 168(%rsi)
	movq	%r10, 176(%rsi)
	movq	88(%rdi), %rdx
	xorl	%eax, %eax
	mulx	96(%rdi), %rax, %rbx
	adcx	%rax, %r11
	adox	%rbx, %r12
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %r12
	adox	%rbx, %r13
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %r14
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, %r15
	movq	%r11, 184(%rsi)
	movq	%r12, 192(%rsi)
	movq	96(%rdi), %rdx
	xorl	%eax, %eax
	mulx	104(%rdi), %rax, %rbx
	adcx	%rax, %r13
	adox	%rbx, %r14
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r14
	adox	%rbx, %r15
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %r15
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, %rcx
	movq	%r13, 200(%rsi)
	movq	%r14, 208(%rsi)
	movq	104(%rdi), %rdx
	xorl	%eax, %eax
	mulx	112(%rdi), %rax, %rbx
	adcx	%rax, %r15
	adox	%rbx, %rcx
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %rcx
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, %r8
	movq	%r15, 216(%rsi)
	movq	%rcx, 224(%rsi)
	movq	112(%rdi), %rdx
	xorl	%eax, %eax
	mulx	120(%rdi), %rax, %rbx
	adcx	%rax, %r8
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, %r9
	movq	%r8, 232(%rsi)
	movq	%r9, 240(%rsi)
	xorl	%eax, %eax
	movq	0(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	%rax, 0(%rsi)
	movq	8(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 8(%rsi)
	movq	8(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	16(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 16(%rsi)
	movq	24(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 24(%rsi)
	movq	16(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	32(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 32(%rsi)
	movq	40(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 40(%rsi)
	movq	24(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	48(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 48(%rsi)
	movq	56(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 56(%rsi)
	movq	32(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	64(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 64(%rsi)
	movq	72(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 72(%rsi)
	movq	40(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	80(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 80(%rsi)
	movq	88(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 88(%rsi)
	movq	48(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	96(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 96(%rsi)
	movq	104(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 104(%rsi)
	movq	56(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	112(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 112(%rsi)
	movq	120(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 120(%rsi)
	movq	64(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	128(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 128(%rsi)
	movq	136(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 136(%rsi)
	movq	72(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	144(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 144(%rsi)
	movq	152(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 152(%rsi)
	movq	80(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	160(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 160(%rsi)
	movq	168(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 168(%rsi)
	movq	88(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	176(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 176(%rsi)
	movq	184(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 184(%rsi)
	movq	96(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	192(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 192(%rsi)
	movq	200(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 200(%rsi)
	movq	104(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	208(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 208(%rsi)
	movq	216(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 216(%rsi)
	movq	112(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	224(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 224(%rsi)
	movq	232(%rsi), %rcx
	adcx	%rcx, %rcx
	adox	%rbx, %rcx
	movq	%rcx, 232(%rsi)
	movq	120(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	240(%rsi), %rbp
	adcx	%rbp, %rbp
	adox	%rax, %rbp
	movq	%rbp, 240(%rsi)
	movl	$0, %ecx
	adcx	%rcx, %rbx
	adox	%rcx, %rbx
	movq	%rbx, 248(%rsi)
	kit_leave 0
	.size	kit_square_product_adx16, .-kit_square_product_adx16

	.section .note.GNU-stack,"",@progbits
