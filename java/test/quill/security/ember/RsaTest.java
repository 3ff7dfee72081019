package quill.security.ember;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigInteger;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Signature;
import java.security.interfaces.RSAPrivateCrtKey;
import java.security.interfaces.RSAPublicKey;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.RSAPublicKeySpec;
import java.util.Random;
import java.util.function.Supplier;

import org.junit.jupiter.api.Test;

class RsaTest {
    private static final Random RANDOM = new Random(5246);

    static byte[] randomBytes(int length) {
        byte[] data = new byte[length];
        RANDOM.nextBytes(data);
        return data;
    }

    @Test
    void signaturesVerifyBothWaysWithTheJdksKeysAndProviders() throws Exception {
        for (int bits : new int[] {512, 1024, 2048}) {
            KeyPair pair = JdkKeys.pair(bits);
            try (RSAPrivateKey privateKey = new RSAPrivateKey(pair.getPrivate().getEncoded());
                    quill.security.ember.RSAPublicKey publicKey = JdkKeys.publicKey(pair)) {
                assertEquals(bits, privateKey.bitLength());
                check(MD5RSA::new, "MD5withRSA", pair, privateKey, publicKey);
                check(MD2RSA::new, "MD2withRSA", pair, privateKey, publicKey);
            }
        }
    }

    private static void check(Supplier<EmberSig> make, String jdkName, KeyPair pair,
            RSAPrivateKey privateKey, quill.security.ember.RSAPublicKey publicKey)
            throws Exception {
        byte[] data = randomBytes(1 + RANDOM.nextInt(5000));
        Signature jdk = Signature.getInstance(jdkName);
        try (EmberSig sig = make.get()) {
            sig.initSign(privateKey);
            sig.update(data, 0, 17 < data.length ? 17 : data.length);
            sig.update(data, Math.min(17, data.length), data.length - Math.min(17, data.length));
            byte[] signature = sig.sign();
            jdk.initVerify(pair.getPublic());
            jdk.update(data);
            assertTrue(jdk.verify(signature), jdkName + " by us, checked by the JDK");

            jdk.initSign(pair.getPrivate());
            jdk.update(data);
            byte[] theirs = jdk.sign();
            assertArrayEquals(theirs, signature, "PKCS #1 v1.5 signatures are deterministic");
            sig.initVerify(publicKey);
            sig.update(data, 0, data.length);
            assertTrue(sig.verify(theirs), jdkName + " by the JDK, checked by us");

            // A wrong signature is false, never an exception.
            data[0] ^= 1;
            sig.initVerify(publicKey);
            sig.update(data, 0, data.length);
            assertFalse(sig.verify(theirs));
            sig.initVerify(publicKey);
            sig.update(data, 0, data.length);
            assertFalse(sig.verify(new byte[3]));
        }
    }

    @Test
    void badKeysAndMisuseThrowTheDocumentedExceptions() throws Exception {
        SecurityException junk = assertThrows(
                SecurityException.class, () -> new RSAPrivateKey(new byte[] {1, 2, 3}));
        assertEquals("CINDER error 524", junk.getMessage());
        KeyPairGenerator ec = KeyPairGenerator.getInstance("EC");
        byte[] ecKey = ec.generateKeyPair().getPrivate().getEncoded();
        assertEquals("CINDER error 542",
                assertThrows(SecurityException.class, () -> new RSAPrivateKey(ecKey)).getMessage());
        assertThrows(NullPointerException.class, () -> new RSAPrivateKey(null));
        assertThrows(NullPointerException.class,
                () -> new quill.security.ember.RSAPublicKey(null, new byte[] {3}));

        KeyPair pair = JdkKeys.pair(512);
        RSAPrivateKey key = new RSAPrivateKey(pair.getPrivate().getEncoded());
        MD5RSA sig = new MD5RSA();
        assertThrows(IllegalStateException.class, sig::sign);
        assertThrows(IllegalStateException.class, () -> sig.update(new byte[1], 0, 1));
        assertThrows(NullPointerException.class, () -> sig.initSign(null));
        sig.initSign(key);
        assertThrows(IndexOutOfBoundsException.class, () -> sig.update(new byte[7], 3, 5));
        assertThrows(IllegalStateException.class, () -> sig.verify(new byte[64]));
        sig.sign();
        assertThrows(IllegalStateException.class, sig::sign, "a signature needs a new initSign");
        key.close();
        assertThrows(IllegalStateException.class, key::bitLength);
        assertThrows(IllegalStateException.class, () -> sig.initSign(key));
        sig.close();
        assertThrows(IllegalStateException.class, () -> sig.initVerify(JdkKeys.publicKey(pair)));
    }

    @Test
    void generatedKeysAreAcceptedByTheJdk() throws Exception {
        KeyFactory factory = KeyFactory.getInstance("RSA");
        for (int bits : new int[] {512, 1024}) {
            RSAKeyGen generator = new RSAKeyGen();
            generator.generate(bits, 65537, new byte[0]);
            RSAPrivateCrtKey jdkPrivate = (RSAPrivateCrtKey) factory.generatePrivate(
                    new PKCS8EncodedKeySpec(generator.getPrivateKeyInfo()));
            BigInteger modulus = new BigInteger(1, generator.getModulus());
            assertEquals(bits, modulus.bitLength());
            assertEquals(modulus, jdkPrivate.getModulus());
            assertArrayEquals(new byte[] {1, 0, 1}, generator.getPublicExponent());
            RSAPublicKey jdkPublic = (RSAPublicKey) factory.generatePublic(
                    new RSAPublicKeySpec(modulus, BigInteger.valueOf(65537)));
            try (RSAPrivateKey key = new RSAPrivateKey(generator.getPrivateKeyInfo());
                    MD5RSA sig = new MD5RSA()) {
                byte[] data = randomBytes(100);
                sig.initSign(key);
                sig.update(data, 0, data.length);
                Signature jdk = Signature.getInstance("MD5withRSA");
                jdk.initVerify(jdkPublic);
                jdk.update(data);
                assertTrue(jdk.verify(sig.sign()));
            }
        }
    }

    @Test
    void keyGenerationFollowsItsSeedAndRefusesBadExponents() {
        byte[] seed = {1, 2, 3, 4, 5, 6, 7, 8};
        RSAKeyGen first = new RSAKeyGen();
        RSAKeyGen second = new RSAKeyGen();
        first.generate(512, 3, seed);
        second.generate(512, 3, seed);
        assertArrayEquals(first.getPrivateKeyInfo(), second.getPrivateKeyInfo());
        assertArrayEquals(new byte[] {3}, first.getPublicExponent());
        second.generate(512, 3, new byte[] {9});
        assertNotEquals(new BigInteger(first.getModulus()), new BigInteger(second.getModulus()));

        RSAKeyGen fresh = new RSAKeyGen();
        assertThrows(IllegalStateException.class, fresh::getModulus);
        assertEquals("CINDER error 521",
                assertThrows(SecurityException.class, () -> fresh.generate(512, 65536, seed))
                        .getMessage());
        assertThrows(NullPointerException.class, () -> fresh.generate(512, 65537, null));
    }
}
