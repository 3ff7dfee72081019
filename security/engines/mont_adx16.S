// mont_adx16.S: the BMI2/ADX Montgomery product and reduction for 16 limbs of
// 64 bits (the 1024-bit primes of RSA-2048 and the moduli of 1024-bit keys). System V ABI,
// the kernel signature of mont_limbs.h:
//   void kit_mont_mul_adx16(const uint64_t *a, const uint64_t *b, const uint64_t *m,
//                           int32_t n, uint64_t mu, uint64_t *r, uint64_t *t)
// r = a * b * R^-1 mod m (R = 2^1024) for a, b < m, fully reduced; r may
// alias a or b, which are read in full before r is written; n and t are
// unused.
//
// Constant time: every instruction runs whatever the values, and no branch
// and no address depends on a, b, m (a secret prime) or the result; the final
// subtraction is kept or dropped with cmov.
//
// CIOS (Koc, Acar, Kaliski 1996), one limb of b per row: t += a * b[i], then
// t = (t + u * m) / 2^64 with u = t0 * mu, two carry chains per sweep (adcx
// for the low halves of the products, adox for the high ones; mulx and mov
// leave the flags alone). The accumulator does not fit the registers: its
// low eight limbs, where each row starts and u comes from, stay in registers
// whose names rotate by one per row (t0 ends each row at zero and becomes the
// spare x; x takes limb 8 as it moves down into the window); limbs 8 .. 16
// are on the stack, where they never move: limb j of row i is at absolute
// index i + j.
// Registers: %rdi a, %rcx m, %rdx the multiplier, %rax and %rbx the halves
// of a product, %rbp a limb from the stack. Stack: 0 r, 8 mu, 16 b, 24 the
// bit above limb 15 (t < 2m < 2R between rows), kit16_h + 8k the limb of
// absolute index k.

#include "mont_adx_common.inc"

	.text
	.set	kit16_h, 32

// t += a * b[i]. Limb 16, the top limb of a * b[i] with both carries, cannot
// carry: limbs 0 .. 15 + a * b[i] < 2^64 * R (the bit above is added in the
// reduction).
.macro kit16_product i, t0, t1, t2, t3, t4, t5, t6, t7, x
	movq	16(%rsp), %rdx
	movq	8*\i(%rdx), %rdx
	xorl	%eax, %eax
	kit_mul_steps7 %rdi, \t0, \t1, \t2, \t3, \t4, \t5, \t6, \t7
	mulx	56(%rdi), %rax, %rbx
	adcx	%rax, \t7
	.set	kit_j, 8
	.rept	8
	movq	kit16_h+8*\i+8*kit_j(%rsp), %rbp
	adox	%rbx, %rbp
	mulx	8*kit_j(%rdi), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, kit16_h+8*\i+8*kit_j(%rsp)
	.set	kit_j, kit_j+1
	.endr
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, kit16_h+8*\i+128(%rsp)
.endm

// t = (t + u * m) / 2^64: limb 8 comes into the window, in x; limb 16 takes
// the bit above with the carries, whose own carries are the new bit above.
// Without |bit| (a reduction of t < R) the result stays below R, so limb 16
// is just the top limb of u * m with the carries.
// t0 was final after the first add of the row, so out-of-order execution
// starts the multiplication for u early; t0 + u * m[0] is 0 mod 2^64 by the
// choice of u, so t0 ends at zero.
.macro kit16_reduce i, t0, t1, t2, t3, t4, t5, t6, t7, x, bit=1
	movq	\t0, %rdx
	imulq	8(%rsp), %rdx
	xorl	%eax, %eax
	kit_mul_steps7 %rcx, \t0, \t1, \t2, \t3, \t4, \t5, \t6, \t7
	mulx	56(%rcx), %rax, %rbx
	adcx	%rax, \t7
	movq	kit16_h+8*\i+64(%rsp), \x
	adox	%rbx, \x
	mulx	64(%rcx), %rax, %rbx
	adcx	%rax, \x
	.set	kit_j, 9
	.rept	7
	movq	kit16_h+8*\i+8*kit_j(%rsp), %rbp
	adox	%rbx, %rbp
	mulx	8*kit_j(%rcx), %rax, %rbx
	adcx	%rax, %rbp
	movq	%rbp, kit16_h+8*\i+8*kit_j(%rsp)
	.set	kit_j, kit_j+1
	.endr
	.if	\bit
	movq	kit16_h+8*\i+128(%rsp), %rbp
	adox	%rbx, %rbp
	adcx	24(%rsp), %rbp
	movq	%rbp, kit16_h+8*\i+128(%rsp)
	movl	$0, %eax
	adox	%rax, \t0
	adcx	%rax, \t0
	movq	\t0, 24(%rsp)
	.else
	movl	$0, %eax
	adox	%rax, %rbx
	adcx	%rax, %rbx
	movq	%rbx, kit16_h+8*\i+128(%rsp)
	.endif
.endm

// r = t - m if t >= m, else t, for t below 2m: limbs 0 .. 7 in the
// registers the sixteenth row leaves them in, 8 .. 15 at absolute 24 .. 31,
// the bit above in %rbx. t is stored to r, t - m computed (its high half
// kept at absolute 8 .. 15, no longer used), and r replaced by t - m unless
// that borrowed past the bit above (cmov from memory loads whatever the
// condition).
.macro kit16_reduce_once
	movq	0(%rsp), %rdx
	movq	%r14, 0(%rdx)
	movq	%r15, 8(%rdx)
	movq	%rsi, 16(%rdx)
	movq	%r8, 24(%rdx)
	movq	%r9, 32(%rdx)
	movq	%r10, 40(%rdx)
	movq	%r11, 48(%rdx)
	movq	%r12, 56(%rdx)
	.set	kit_j, 8
	.rept	8
	movq	kit16_h+128+8*kit_j(%rsp), %rbp
	movq	%rbp, 8*kit_j(%rdx)
	.set	kit_j, kit_j+1
	.endr
	subq	0(%rcx), %r14
	sbbq	8(%rcx), %r15
	sbbq	16(%rcx), %rsi
	sbbq	24(%rcx), %r8
	sbbq	32(%rcx), %r9
	sbbq	40(%rcx), %r10
	sbbq	48(%rcx), %r11
	sbbq	56(%rcx), %r12
	.set	kit_j, 8
	.rept	8
	movq	8*kit_j(%rdx), %rbp
	sbbq	8*kit_j(%rcx), %rbp
	movq	%rbp, kit16_h+8*kit_j(%rsp)
	.set	kit_j, kit_j+1
	.endr
	sbbq	$0, %rbx
	cmovc	0(%rdx), %r14
	movq	%r14, 0(%rdx)
	cmovc	8(%rdx), %r15
	movq	%r15, 8(%rdx)
	cmovc	16(%rdx), %rsi
	movq	%rsi, 16(%rdx)
	cmovc	24(%rdx), %r8
	movq	%r8, 24(%rdx)
	cmovc	32(%rdx), %r9
	movq	%r9, 32(%rdx)
	cmovc	40(%rdx), %r10
	movq	%r10, 40(%rdx)
	cmovc	48(%rdx), %r11
	movq	%r11, 48(%rdx)
	cmovc	56(%rdx), %r12
	movq	%r12, 56(%rdx)
	.set	kit_j, 8
	.rept	8
	movq	kit16_h+8*kit_j(%rsp), %rbp
	cmovc	8*kit_j(%rdx), %rbp
	movq	%rbp, 8*kit_j(%rdx)
	.set	kit_j, kit_j+1
	.endr
.endm

	.globl	kit_mont_mul_adx16
	.hidden	kit_mont_mul_adx16
	.type	kit_mont_mul_adx16, @function
	.p2align 4
kit_mont_mul_adx16:
	kit_enter 288
	movq	%r9, 0(%rsp)
	movq	%r8, 8(%rsp)
	movq	%rsi, 16(%rsp)
	movq	%rdx, %rcx
	xorl	%eax, %eax
	movq	%rax, 24(%rsp)
	.set	kit_j, 8
	.rept	8
	movq	%rax, kit16_h+8*kit_j(%rsp)
	.set	kit_j, kit_j+1
	.endr
	xorl	%esi, %esi
	xorl	%r8d, %r8d
	xorl	%r9d, %r9d
	xorl	%r10d, %r10d
	xorl	%r11d, %r11d
	xorl	%r12d, %r12d
	xorl	%r13d, %r13d
	xorl	%r14d, %r14d
kit16_product 0, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15
	kit16_reduce 0, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15
	kit16_product 1, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi
	kit16_reduce 1, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi
	kit16_product 2, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8
	kit16_reduce 2, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8
	kit16_product 3, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9
	kit16_reduce 3, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9
	kit16_product 4, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10
	kit16_reduce 4, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10
	kit16_product 5, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11
	kit16_reduce 5, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11
	kit16_product 6, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12
	kit16_reduce 6, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12
	kit16_product 7, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13
	kit16_reduce 7, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13
	kit16_product 8, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14
	kit16_reduce 8, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14
	kit16_product 9, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15
	kit16_reduce 9, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15
	kit16_product 10, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi
	kit16_reduce 10, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi
	kit16_product 11, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8
	kit16_reduce 11, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8
	kit16_product 12, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9
	kit16_reduce 12, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9
	kit16_product 13, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10
	kit16_reduce 13, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10
	kit16_product 14, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11
	kit16_reduce 14, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11
	kit16_product 15, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12
	kit16_reduce 15, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12
	movq	24(%rsp), %rbx
	kit16_reduce_once
	kit_leave 288
	.size	kit_mont_mul_adx16, .-kit_mont_mul_adx16

// void kit_mont_redc_adx16(const uint64_t *t, const uint64_t *m, uint64_t mu,
//                          uint64_t *r)
// r = t * R^-1 mod m for a product t of 32 limbs below m * R (the squares of
// mont_adx.h): sixteen reduction rows on the low half, which stays below R,
// then the high half added: (t + U * m) / R < m + m = 2m. r is not t.
	.globl	kit_mont_redc_adx16
	.hidden	kit_mont_redc_adx16
	.type	kit_mont_redc_adx16, @function
	.p2align 4
kit_mont_redc_adx16:
	kit_enter 288
	movq	%rcx, 0(%rsp)
	movq	%rdx, 8(%rsp)
	movq	%rsi, %rcx
	movq	0(%rdi), %rsi
	movq	8(%rdi), %r8
	movq	16(%rdi), %r9
	movq	24(%rdi), %r10
	movq	32(%rdi), %r11
	movq	40(%rdi), %r12
	movq	48(%rdi), %r13
	movq	56(%rdi), %r14
	.set	kit_j, 8
	.rept	8
	movq	8*kit_j(%rdi), %rbp
	movq	%rbp, kit16_h+8*kit_j(%rsp)
	.set	kit_j, kit_j+1
	.endr
	kit16_reduce 0, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, 0
	kit16_reduce 1, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, 0
	kit16_reduce 2, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, 0
	kit16_reduce 3, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, 0
	kit16_reduce 4, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, 0
	kit16_reduce 5, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, 0
	kit16_reduce 6, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, 0
	kit16_reduce 7, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, 0
	kit16_reduce 8, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, 0
	kit16_reduce 9, %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, 0
	kit16_reduce 10, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, 0
	kit16_reduce 11, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, 0
	kit16_reduce 12, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, 0
	kit16_reduce 13, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, 0
	kit16_reduce 14, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, 0
	kit16_reduce 15, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, 0
	addq	128(%rdi), %r14
	adcq	136(%rdi), %r15
	adcq	144(%rdi), %rsi
	adcq	152(%rdi), %r8
	adcq	160(%rdi), %r9
	adcq	168(%rdi), %r10
	adcq	176(%rdi), %r11
	adcq	184(%rdi), %r12
	.set	kit_j, 8
	.rept	8
	movq	kit16_h+128+8*kit_j(%rsp), %rbp
	adcq	128+8*kit_j(%rdi), %rbp
	movq	%rbp, kit16_h+128+8*kit_j(%rsp)
	.set	kit_j, kit_j+1
	.endr
	movl	$0, %ebx
	adcq	$0, %rbx
	kit16_reduce_once
	kit_leave 288
	.size	kit_mont_redc_adx16, .-kit_mont_redc_adx16

	.section .note.GNU-stack,"",@progbits
