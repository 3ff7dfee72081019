package quill.security.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.InvalidParameterException;
import java.security.Key;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.Signature;
import java.security.SignatureException;
import java.security.interfaces.RSAPrivateCrtKey;
import java.security.spec.RSAKeyGenParameterSpec;
import java.security.spec.RSAPrivateCrtKeySpec;
import java.security.spec.RSAPrivateKeySpec;
import java.security.spec.RSAPublicKeySpec;
import java.util.List;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import quill.security.provider.TestKeys.Origin;

/** Bad keys, bad signatures, bad padding, bad ranges: exceptions, never a crash. */
class BadInputTest {
    private record Case(String name, Class<? extends Throwable> expected, Executable call) {}

    private static void check(List<Case> cases) {
        for (Case c : cases) {
            assertThrows(c.expected(), c.call(), c.name());
        }
    }

    @Test
    void wrongKeysAreInvalidKeys() throws Exception {
        KeyPair ec = KeyPairGenerator.getInstance("EC").generateKeyPair();
        KeyFactory rsa = KeyFactory.getInstance("RSA", "SunRsaSign");
        RSAPrivateCrtKey good = (RSAPrivateCrtKey) TestKeys.pair(Origin.JDK, 512).getPrivate();
        PrivateKey withoutCrt = rsa.generatePrivate(
                new RSAPrivateKeySpec(good.getModulus(), good.getPrivateExponent()));
        BigInteger huge = BigInteger.ONE.shiftLeft(2048).add(BigInteger.ONE);
        BigInteger three = BigInteger.valueOf(3);
        BigInteger two = BigInteger.TWO;
        PublicKey hugePublic = rsa.generatePublic(new RSAPublicKeySpec(huge, three));
        PrivateKey hugePrivate = rsa.generatePrivate(
                new RSAPrivateCrtKeySpec(huge, three, two, two, two, two, two, two));
        Key rc4 = new SecretKeySpec(new byte[16], "ARCFOUR");
        Key rsaPublic = TestKeys.pair(Origin.JDK, 512).getPublic();

        Signature signature = Signature.getInstance("MD5withRSA", TestKeys.CINDER);
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        Cipher stream = Cipher.getInstance("ARCFOUR", TestKeys.CINDER);
        check(List.of(
                new Case("EC private key", InvalidKeyException.class,
                        () -> signature.initSign(ec.getPrivate())),
                new Case("EC public key", InvalidKeyException.class,
                        () -> signature.initVerify(ec.getPublic())),
                new Case("private key without CRT values", InvalidKeyException.class,
                        () -> signature.initSign(withoutCrt)),
                new Case("2049-bit public key", InvalidKeyException.class,
                        () -> signature.initVerify(hugePublic)),
                new Case("2049-bit private key", InvalidKeyException.class,
                        () -> signature.initSign(hugePrivate)),
                new Case("RC4 key for RSA", InvalidKeyException.class,
                        () -> cipher.init(Cipher.ENCRYPT_MODE, rc4)),
                new Case("RSA key for RC4", InvalidKeyException.class,
                        () -> stream.init(Cipher.ENCRYPT_MODE, rsaPublic)),
                new Case("257-octet RC4 key", InvalidKeyException.class,
                        () -> stream.init(Cipher.ENCRYPT_MODE,
                                new SecretKeySpec(new byte[257], "RC4")))));
    }

    @Test
    void badSignaturesAreFalseAndMalformedOnesThrow() throws Exception {
        KeyPair pair = TestKeys.pair(Origin.JDK, 1024);
        Signature signer = Signature.getInstance("MD5withRSA", TestKeys.CINDER);
        signer.initSign(pair.getPrivate());
        signer.update(new byte[] {1, 2, 3});
        byte[] good = signer.sign();
        Signature verifier = Signature.getInstance("MD5withRSA", TestKeys.CINDER);
        verifier.initVerify(pair.getPublic());

        byte[] allOnes = new byte[good.length]; // above the modulus
        java.util.Arrays.fill(allOnes, (byte) 0xff);
        for (byte[] bad : new byte[][] {new byte[good.length], allOnes, otherMessage(good)}) {
            verifier.update(new byte[] {1, 2, 3});
            assertFalse(verifier.verify(bad));
        }
        check(List.of(
                new Case("short signature", SignatureException.class,
                        () -> verifier.verify(new byte[good.length - 1])),
                new Case("long signature", SignatureException.class,
                        () -> verifier.verify(new byte[good.length + 1]))));
        // After every failure the object still verifies the good signature.
        verifier.update(new byte[] {1, 2, 3});
        assertTrue(verifier.verify(good));
    }

    /**
     * A private key whose CRT coefficient is wrong: a signature made from its CRT halves would
     * be wrong modulo one prime only, and gcd(s^e - m, n) would give that prime away. Whatever
     * the engine does (compute without the CRT, refuse), no such signature may leave it.
     */
    @Test
    void inconsistentCrtKeyNeverYieldsAFaultySignature() throws Exception {
        for (int bits : TestKeys.SIZES) {
            RSAPrivateCrtKey good = (RSAPrivateCrtKey) TestKeys.pair(Origin.JDK, bits).getPrivate();
            PrivateKey faulty = KeyFactory.getInstance("RSA", "SunRsaSign").generatePrivate(
                    new RSAPrivateCrtKeySpec(good.getModulus(), good.getPublicExponent(),
                            good.getPrivateExponent(), good.getPrimeP(), good.getPrimeQ(),
                            good.getPrimeExponentP(), good.getPrimeExponentQ(),
                            good.getCrtCoefficient().add(BigInteger.ONE)));
            byte[] message = {4, 2};
            byte[] signature;
            try {
                Signature signer = Signature.getInstance("MD5withRSA", TestKeys.CINDER);
                signer.initSign(faulty);
                signer.update(message);
                signature = signer.sign();
            } catch (InvalidKeyException | SignatureException refused) {
                continue;
            }
            Signature checker = Signature.getInstance("MD5withRSA", "SunRsaSign");
            checker.initVerify(TestKeys.pair(Origin.JDK, bits).getPublic());
            checker.update(message);
            assertTrue(checker.verify(signature), bits + " bits: a faulty CRT signature left");
        }
    }

    private static byte[] otherMessage(byte[] signature) {
        byte[] altered = signature.clone();
        altered[0] ^= 0x40;
        return altered;
    }

    @Test
    void badBlocksAreBadPaddingAndLongInputBadBlockSize() throws Exception {
        KeyPair pair = TestKeys.pair(Origin.JDK, 1024);
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        cipher.init(Cipher.ENCRYPT_MODE, pair.getPublic());
        byte[] encrypted = cipher.doFinal(new byte[48]);
        // A type 1 block (a signature) is no encryption block.
        Cipher typeOne = Cipher.getInstance("RSA/ECB/PKCS1Padding", "SunJCE");
        typeOne.init(Cipher.ENCRYPT_MODE, pair.getPrivate());
        byte[] signatureBlock = typeOne.doFinal(new byte[48]);
        byte[] altered = encrypted.clone();
        altered[5] ^= 1;

        Cipher decrypting = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        decrypting.init(Cipher.DECRYPT_MODE, pair.getPrivate());
        check(List.of(
                new Case("altered block", BadPaddingException.class,
                        () -> decrypting.doFinal(altered)),
                new Case("type 1 block", BadPaddingException.class,
                        () -> decrypting.doFinal(signatureBlock)),
                new Case("short block", BadPaddingException.class,
                        () -> decrypting.doFinal(encrypted, 1, encrypted.length - 1)),
                new Case("longer than the modulus", IllegalBlockSizeException.class,
                        () -> decrypting.doFinal(new byte[129])),
                new Case("message above k - 11", IllegalBlockSizeException.class,
                        () -> cipher.doFinal(new byte[128 - 10])),
                new Case("null input", IllegalArgumentException.class,
                        () -> cipher.doFinal(null, 0, 1))));
        // Failures leave nothing behind: the next message decrypts.
        assertArrayEquals(new byte[48], decrypting.doFinal(encrypted));
    }

    @Test
    void badGeneratorParametersAreRefused() throws Exception {
        KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA", TestKeys.CINDER);
        check(List.of(
                new Case("511 bits", InvalidParameterException.class,
                        () -> generator.initialize(511)),
                new Case("2049 bits", InvalidParameterException.class,
                        () -> generator.initialize(2049)),
                new Case("even exponent", InvalidAlgorithmParameterException.class,
                        () -> generator.initialize(
                                new RSAKeyGenParameterSpec(1024, BigInteger.valueOf(4)))),
                new Case("exponent above 2^31", InvalidAlgorithmParameterException.class,
                        () -> generator.initialize(
                                new RSAKeyGenParameterSpec(1024, BigInteger.ONE.shiftLeft(31)
                                        .add(BigInteger.ONE)))),
                new Case("4096 bits in a spec", InvalidAlgorithmParameterException.class,
                        () -> generator.initialize(
                                new RSAKeyGenParameterSpec(4096, RSAKeyGenParameterSpec.F4)))));
    }

    /** The engines straight, below the JCA's own argument checks. */
    @Test
    void enginesRejectBadRangesAndNullArrays() throws Exception {
        MessageDigests.MD5Spi md5 = new MessageDigests.MD5Spi();
        MessageDigests.SHA1Spi sha1 = new MessageDigests.SHA1Spi();
        RSASignatures.MD5withRSA signature = new RSASignatures.MD5withRSA();
        signature.engineInitSign(TestKeys.pair(Origin.JDK, 512).getPrivate());
        RC4Cipher rc4 = new RC4Cipher();
        rc4.engineInit(Cipher.ENCRYPT_MODE, new SecretKeySpec(new byte[8], "RC4"), null);
        byte[] four = new byte[4];
        check(List.of(
                new Case("MD5 past the end", RuntimeException.class,
                        () -> md5.engineUpdate(four, 3, 2)),
                new Case("MD5 negative length", RuntimeException.class,
                        () -> md5.engineUpdate(four, 0, -1)),
                new Case("MD5 null", RuntimeException.class, () -> md5.engineUpdate(null, 0, 1)),
                new Case("SHA-1 negative offset", RuntimeException.class,
                        () -> sha1.engineUpdate(four, -1, 2)),
                new Case("SHA-1 null", RuntimeException.class, () -> sha1.engineUpdate(null, 0, 0)),
                new Case("signature past the end", RuntimeException.class,
                        () -> signature.engineUpdate(four, 2, 3)),
                new Case("signature null", RuntimeException.class,
                        () -> signature.engineUpdate(null, 0, 1)),
                new Case("verify null", RuntimeException.class, () -> signature.engineVerify(null)),
                new Case("RC4 past the end", RuntimeException.class,
                        () -> rc4.engineUpdate(four, 1, 4)),
                new Case("RC4 null", RuntimeException.class, () -> rc4.engineUpdate(null, 0, 1))));
        assertArrayEquals(MessageDigest.getInstance("MD5", "SUN").digest(), md5.engineDigest());
    }
}
