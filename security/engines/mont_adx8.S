// mont_adx8.S: the BMI2/ADX Montgomery kernels for 8 limbs of 64 bits (the
// 512-bit primes of RSA-1024 and the moduli of 512-bit keys), with the
// accumulator in registers. System V ABI, the kernel signatures of mont_limbs.h:
//   void kit_mont_mul_adx8(const uint64_t *a, const uint64_t *b, const uint64_t *m,
//                          int32_t n, uint64_t mu, uint64_t *r, uint64_t *t)
//   void kit_mont_square_adx8(const uint64_t *a, const uint64_t *m, int32_t n,
//                             uint64_t mu, uint64_t *r, uint64_t *t)
// r = a * b * R^-1 mod m and r = a^2 * R^-1 mod m (R = 2^512) for a, b < m,
// fully reduced; r may alias a or b, which are read in full before r is
// written; n and t are unused.
//
// Constant time: every instruction runs whatever the values, and no branch
// and no address depends on a, b, m (a secret prime) or the result; the final
// subtraction is kept or dropped with cmov.
//
// mulx leaves the flags alone, so adcx (carry flag) adds the low halves of
// the products and adox (overflow flag) the high halves: two carry chains
// through one sweep. mov does not touch the flags either, which is how a zero
// is made in the middle of a chain.

	.text

#include "mont_adx_common.inc"

// r = t - m if t >= m, else t, for t = (bit : t7 .. t0) below 2m, bit 0 or
// 1; %rdx points to r. t is stored first, then replaced by t - m unless the
// subtraction borrowed past the top bit (cmov from memory loads whatever the
// condition).
.macro kit_reduce_once m, bit, t0, t1, t2, t3, t4, t5, t6, t7
	movq	\t0, 0(%rdx)
	movq	\t1, 8(%rdx)
	movq	\t2, 16(%rdx)
	movq	\t3, 24(%rdx)
	movq	\t4, 32(%rdx)
	movq	\t5, 40(%rdx)
	movq	\t6, 48(%rdx)
	movq	\t7, 56(%rdx)
	subq	0(\m), \t0
	sbbq	8(\m), \t1
	sbbq	16(\m), \t2
	sbbq	24(\m), \t3
	sbbq	32(\m), \t4
	sbbq	40(\m), \t5
	sbbq	48(\m), \t6
	sbbq	56(\m), \t7
	sbbq	$0, \bit
	cmovc	0(%rdx), \t0
	cmovc	8(%rdx), \t1
	cmovc	16(%rdx), \t2
	cmovc	24(%rdx), \t3
	cmovc	32(%rdx), \t4
	cmovc	40(%rdx), \t5
	cmovc	48(%rdx), \t6
	cmovc	56(%rdx), \t7
	movq	\t0, 0(%rdx)
	movq	\t1, 8(%rdx)
	movq	\t2, 16(%rdx)
	movq	\t3, 24(%rdx)
	movq	\t4, 32(%rdx)
	movq	\t5, 40(%rdx)
	movq	\t6, 48(%rdx)
	movq	\t7, 56(%rdx)
.endm

// The product, one limb of b per row (CIOS: Koc, Acar, Kaliski, "Analyzing
// and comparing Montgomery multiplication algorithms", 1996): t += a * b[i],
// then t = (t + u * m) / 2^64 with u = t0 * mu. The limbs t0 .. t7 and x8 are
// nine registers whose names rotate by one per row: t0 ends each row at zero
// and becomes the next row's x8, the register that takes the top limb of
// a * b[i]. %rbp holds the bit above t7 (t < 2m < 2R between rows).
// Registers: %rdi a, %rcx m, %rdx the multiplier, %rax and %rbx the halves
// of a product. Stack: 0 r, 8 mu, 16 b.

// Row 0 on t = 0: t = a * b[0], one carry chain.
.macro kit_mul_first t0, t1, t2, t3, t4, t5, t6, t7, x8
	movq	16(%rsp), %rdx
	movq	0(%rdx), %rdx
	mulx	0(%rdi), \t0, \t1
	mulx	8(%rdi), %rax, \t2
	addq	%rax, \t1
	mulx	16(%rdi), %rax, \t3
	adcq	%rax, \t2
	mulx	24(%rdi), %rax, \t4
	adcq	%rax, \t3
	mulx	32(%rdi), %rax, \t5
	adcq	%rax, \t4
	mulx	40(%rdi), %rax, \t6
	adcq	%rax, \t5
	mulx	48(%rdi), %rax, \t7
	adcq	%rax, \t6
	mulx	56(%rdi), %rax, \x8
	adcq	%rax, \t7
	adcq	$0, \x8
	xorl	%ebp, %ebp
.endm

// t += a * b[i].
.macro kit_mul_add i, t0, t1, t2, t3, t4, t5, t6, t7, x8
	movq	16(%rsp), %rdx
	movq	8*\i(%rdx), %rdx
	xorl	%eax, %eax
	kit_mul_steps7 %rdi, \t0, \t1, \t2, \t3, \t4, \t5, \t6, \t7
	mulx	56(%rdi), %rax, \x8
	adcx	%rax, \t7
	// Limb 8 = high half + both carries: t7 .. t0 + a * b[i] < 2^64 * R, so
	// this cannot carry (the bit above t7 is added in the reduction).
	movl	$0, %eax
	adox	%rax, \x8
	adcx	%rax, \x8
.endm

// t = (t + u * m) / 2^64. t0 was final after the first add of the row, so
// out-of-order execution starts the multiplication for u early.
.macro kit_mul_reduce t0, t1, t2, t3, t4, t5, t6, t7, x8
	movq	\t0, %rdx
	imulq	8(%rsp), %rdx
	xorl	%eax, %eax
	kit_mul_steps7 %rcx, \t0, \t1, \t2, \t3, \t4, \t5, \t6, \t7
	mulx	56(%rcx), %rax, %rbx
	adcx	%rax, \t7
	adox	%rbx, \x8
	// Limb 8 takes the bit above t7 with the carry, limb 9 (the new bit
	// above, back in %rbp) both carries out of limb 8. t0 + u * m[0] is 0
	// mod 2^64 by the choice of u: t0 now holds zero.
	adcx	%rbp, \x8
	movl	$0, %ebp
	adox	\t0, %rbp
	adcx	\t0, %rbp
.endm

	.globl	kit_mont_mul_adx8
	.hidden	kit_mont_mul_adx8
	.type	kit_mont_mul_adx8, @function
	.p2align 4
kit_mont_mul_adx8:
	kit_enter 24
	movq	%r9, 0(%rsp)
	movq	%r8, 8(%rsp)
	movq	%rsi, 16(%rsp)
	movq	%rdx, %rcx
	kit_mul_first %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15
	kit_mul_reduce %rsi, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15
	kit_mul_add 1, %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi
	kit_mul_reduce %r8, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi
	kit_mul_add 2, %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8
	kit_mul_reduce %r9, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8
	kit_mul_add 3, %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9
	kit_mul_reduce %r10, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9
	kit_mul_add 4, %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10
	kit_mul_reduce %r11, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10
	kit_mul_add 5, %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11
	kit_mul_reduce %r12, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11
	kit_mul_add 6, %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12
	kit_mul_reduce %r13, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12
	kit_mul_add 7, %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13
	kit_mul_reduce %r14, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13
	movq	0(%rsp), %rdx
	kit_reduce_once %rcx, %rbp, %r15, %rsi, %r8, %r9, %r10, %r11, %r12, %r13
	kit_leave 24
	.size	kit_mont_mul_adx8, .-kit_mont_mul_adx8

// The square: the 16-limb product a^2 first (the cross products once, then
// doubled with the squares added), its low half in registers and its high
// half in C on the stack, then eight reduction rows on the low half and the
// high half added. Registers: %rdi a, %rsi m, %rdx the multiplier, %rax and
// %rbx the halves of a product. Stack: 0 r, 8 mu, kit_c the limbs of C
// (limb k at kit_c + 8k; limb 0 is never used).
	.set	kit_c, 16

// A reduction row of the square: t = (t + u * m) / 2^64 with u = t0 * mu
// for t below R (the low half of the square), which stays below R:
// (t + u * m) / 2^64 < (R + 2^64 * m) / 2^64 <= R, so the top limb takes
// both carries without a bit above. t0 + u * m[0] is 0 mod 2^64 by the
// choice of u, so t0's register takes the top limb and the names rotate.
.macro kit_square_reduce t0, t1, t2, t3, t4, t5, t6, t7
	movq	\t0, %rdx
	imulq	8(%rsp), %rdx
	xorl	%eax, %eax
	kit_mul_steps7 %rsi, \t0, \t1, \t2, \t3, \t4, \t5, \t6, \t7
	mulx	56(%rsi), %rax, %rbx
	adcx	%rax, \t7
	adox	%rbx, \t0
	movl	$0, %eax
	adcx	%rax, \t0
.endm

	.globl	kit_mont_square_adx8
	.hidden	kit_mont_square_adx8
	.type	kit_mont_square_adx8, @function
	.p2align 4
kit_mont_square_adx8:
	kit_enter 144
	movq	%r8, 0(%rsp)
	movq	%rcx, 8(%rsp)
	// Cross products a[i] * a[j], i < j, into C; row i adds a[i] * a[i+1 .. 7]
	// to limbs 2i+1 .. i+8, after which limbs 2i+1 and 2i+2 are final.
	movq	0(%rdi), %rdx
	mulx	8(%rdi), %rcx, %rbp
	mulx	16(%rdi), %rax, %r8
	addq	%rax, %rbp
	mulx	24(%rdi), %rax, %r9
	adcq	%rax, %r8
	mulx	32(%rdi), %rax, %r10
	adcq	%rax, %r9
	mulx	40(%rdi), %rax, %r11
	adcq	%rax, %r10
	mulx	48(%rdi), %rax, %r12
	adcq	%rax, %r11
	mulx	56(%rdi), %rax, %r13
	adcq	%rax, %r12
	adcq	$0, %r13
	movq	%rcx, 8+kit_c(%rsp)
	movq	%rbp, 16+kit_c(%rsp)
	kit_sq_row 1, %r14, %r8, %r9, %r10, %r11, %r12, %r13
	movq	%r8, 24+kit_c(%rsp)
	movq	%r9, 32+kit_c(%rsp)
	kit_sq_row 2, %r15, %r10, %r11, %r12, %r13, %r14
	movq	%r10, 40+kit_c(%rsp)
	movq	%r11, 48+kit_c(%rsp)
	kit_sq_row 3, %rcx, %r12, %r13, %r14, %r15
	movq	%r12, 56+kit_c(%rsp)
	movq	%r13, 64+kit_c(%rsp)
	kit_sq_row 4, %rbp, %r14, %r15, %rcx
	movq	%r14, 72+kit_c(%rsp)
	movq	%r15, 80+kit_c(%rsp)
	kit_sq_row 5, %r8, %rcx, %rbp
	movq	%rcx, 88+kit_c(%rsp)
	movq	%rbp, 96+kit_c(%rsp)
	kit_sq_row 6, %r9, %r8
	movq	%r8, 104+kit_c(%rsp)
	movq	%r9, 112+kit_c(%rsp)
	// P = 2C + a[k]^2 at limbs 2k, 2k+1: adcx doubles (x + x + CF), adox adds
	// the squares. C0 = C15 = 0. P0 .. P7 stay in registers, P8 .. P15 go to C.
	movq	0(%rdi), %rdx
	mulx	%rdx, %rcx, %rbx
	xorl	%eax, %eax
	movq	8+kit_c(%rsp), %rbp
	adcx	%rbp, %rbp
	adox	%rbx, %rbp
	movq	8(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	16+kit_c(%rsp), %r8
	adcx	%r8, %r8
	adox	%rax, %r8
	movq	24+kit_c(%rsp), %r9
	adcx	%r9, %r9
	adox	%rbx, %r9
	movq	16(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	32+kit_c(%rsp), %r10
	adcx	%r10, %r10
	adox	%rax, %r10
	movq	40+kit_c(%rsp), %r11
	adcx	%r11, %r11
	adox	%rbx, %r11
	movq	24(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	48+kit_c(%rsp), %r12
	adcx	%r12, %r12
	adox	%rax, %r12
	movq	56+kit_c(%rsp), %r13
	adcx	%r13, %r13
	adox	%rbx, %r13
	movq	32(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	64+kit_c(%rsp), %r14
	adcx	%r14, %r14
	adox	%rax, %r14
	movq	%r14, 64+kit_c(%rsp)
	movq	72+kit_c(%rsp), %r14
	adcx	%r14, %r14
	adox	%rbx, %r14
	movq	%r14, 72+kit_c(%rsp)
	movq	40(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	80+kit_c(%rsp), %r14
	adcx	%r14, %r14
	adox	%rax, %r14
	movq	%r14, 80+kit_c(%rsp)
	movq	88+kit_c(%rsp), %r14
	adcx	%r14, %r14
	adox	%rbx, %r14
	movq	%r14, 88+kit_c(%rsp)
	movq	48(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	96+kit_c(%rsp), %r14
	adcx	%r14, %r14
	adox	%rax, %r14
	movq	%r14, 96+kit_c(%rsp)
	movq	104+kit_c(%rsp), %r14
	adcx	%r14, %r14
	adox	%rbx, %r14
	movq	%r14, 104+kit_c(%rsp)
	movq	56(%rdi), %rdx
	mulx	%rdx, %rax, %rbx
	movq	112+kit_c(%rsp), %r14
	adcx	%r14, %r14
	adox	%rax, %r14
	movq	%r14, 112+kit_c(%rsp)
	movl	$0, %r14d
	adcx	%r14, %rbx
	adox	%r14, %rbx
	movq	%rbx, 120+kit_c(%rsp)
	// Montgomery reduction of P0 .. P7, one row per limb.
	kit_square_reduce %rcx, %rbp, %r8, %r9, %r10, %r11, %r12, %r13
	kit_square_reduce %rbp, %r8, %r9, %r10, %r11, %r12, %r13, %rcx
	kit_square_reduce %r8, %r9, %r10, %r11, %r12, %r13, %rcx, %rbp
	kit_square_reduce %r9, %r10, %r11, %r12, %r13, %rcx, %rbp, %r8
	kit_square_reduce %r10, %r11, %r12, %r13, %rcx, %rbp, %r8, %r9
	kit_square_reduce %r11, %r12, %r13, %rcx, %rbp, %r8, %r9, %r10
	kit_square_reduce %r12, %r13, %rcx, %rbp, %r8, %r9, %r10, %r11
	kit_square_reduce %r13, %rcx, %rbp, %r8, %r9, %r10, %r11, %r12
	// Add the high half: the sum (P + U * m) / R is below m + m^2 / R < 2m.
	addq	64+kit_c(%rsp), %rcx
	adcq	72+kit_c(%rsp), %rbp
	adcq	80+kit_c(%rsp), %r8
	adcq	88+kit_c(%rsp), %r9
	adcq	96+kit_c(%rsp), %r10
	adcq	104+kit_c(%rsp), %r11
	adcq	112+kit_c(%rsp), %r12
	adcq	120+kit_c(%rsp), %r13
	movl	$0, %ebx
	adcq	$0, %rbx
	movq	0(%rsp), %rdx
	kit_reduce_once %rsi, %rbx, %rcx, %rbp, %r8, %r9, %r10, %r11, %r12, %r13

	kit_leave 144
	.size	kit_mont_square_adx8, .-kit_mont_square_adx8

	.section .note.GNU-stack,"",@progbits
