package quill.security.ssl;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Signature;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.Random;

import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;

import org.junit.jupiter.api.Test;

import quill.security.ember.RSAPrivateKey;
import quill.security.ember.RSAPublicKey;

class SslTest {
    private static final Random RANDOM = new Random(7471);

    private static byte[] randomBytes(int length) {
        byte[] data = new byte[length];
        RANDOM.nextBytes(data);
        return data;
    }

    private static KeyPair jdkPair(int bits) throws Exception {
        KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA");
        generator.initialize(bits);
        return generator.generateKeyPair();
    }

    private static RSAPublicKey publicKey(KeyPair pair) {
        java.security.interfaces.RSAPublicKey key =
                (java.security.interfaces.RSAPublicKey) pair.getPublic();
        return new RSAPublicKey(
                key.getModulus().toByteArray(), key.getPublicExponent().toByteArray());
    }

    @Test
    void rc4ReproducesThePublishedVectorsAndTheJdksStreamInAnyPieces() throws Exception {
        String[][] vectors = {
                {"Key", "Plaintext", "bbf316e8d940af0ad3"},
                {"Wiki", "pedia", "1021bf0420"},
                {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
        };
        for (String[] vector : vectors) {
            byte[] data = vector[1].getBytes(StandardCharsets.US_ASCII);
            try (CipherRC4 cipher = new CipherRC4(vector[0].getBytes(StandardCharsets.US_ASCII))) {
                cipher.update(data, 0, data.length);
            }
            assertEquals(vector[2], HexFormat.of().formatHex(data));
        }
        // Pieces above the native's 32768-octet limit, empty pieces and odd sizes.
        byte[] key = randomBytes(16);
        byte[] plain = randomBytes(200_000);
        Cipher jdk = Cipher.getInstance("ARCFOUR");
        jdk.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(key, "ARCFOUR"));
        byte[] expected = jdk.doFinal(plain);
        byte[] data = plain.clone();
        try (CipherRC4 cipher = new CipherRC4(key)) {
            int[] pieces = {0, 3, 7, 70_000, 1, 32768, 32769};
            int at = 0;
            for (int piece : pieces) {
                cipher.update(data, at, piece);
                at += piece;
            }
            cipher.update(data, at, data.length - at);
        }
        assertArrayEquals(expected, data);
    }

    @Test
    void rc4RefusesBadKeysRangesAndUseAfterClose() {
        assertEquals("CINDER error 528",
                assertThrows(SecurityException.class, () -> new CipherRC4(new byte[0]))
                        .getMessage());
        assertEquals("CINDER error 528",
                assertThrows(SecurityException.class, () -> new CipherRC4(new byte[257]))
                        .getMessage());
        assertThrows(NullPointerException.class, () -> new CipherRC4(null));
        CipherRC4 cipher = new CipherRC4(new byte[256]);
        byte[] data = new byte[10];
        assertThrows(NullPointerException.class, () -> cipher.update(null, 0, 0));
        assertThrows(IndexOutOfBoundsException.class, () -> cipher.update(data, 5, 6));
        assertThrows(IndexOutOfBoundsException.class, () -> cipher.update(data, -1, 2));
        assertArrayEquals(new byte[10], data, "a refused range leaves the data alone");
        cipher.close();
        assertThrows(IllegalStateException.class, () -> cipher.update(data, 0, 1));
    }

    @Test
    void rawSignaturesAreTheJdksNoneWithRsa() throws Exception {
        KeyPair pair = jdkPair(1024);
        try (RSAPrivateKey privateKey = new RSAPrivateKey(pair.getPrivate().getEncoded());
                RSAPublicKey publicKey = publicKey(pair)) {
            byte[] hashes = randomBytes(36);
            byte[] signature = RSASignature.sign(hashes, privateKey);
            Signature jdk = Signature.getInstance("NONEwithRSA");
            jdk.initVerify(pair.getPublic());
            jdk.update(hashes);
            assertTrue(jdk.verify(signature));
            assertArrayEquals(hashes, RSASignature.recover(publicKey, signature));

            signature[signature.length - 1] ^= 1;
            assertEquals("CINDER error 524",
                    assertThrows(SecurityException.class,
                            () -> RSASignature.recover(publicKey, signature))
                            .getMessage());
            assertThrows(NullPointerException.class, () -> RSASignature.sign(null, privateKey));
            assertThrows(NullPointerException.class, () -> RSASignature.recover(null, signature));
        }
    }

    @Test
    void preMasterSecretsCrossWithTheJdksPkcs1Cipher() throws Exception {
        for (int bits : new int[] {512, 1024, 2048}) {
            KeyPair pair = jdkPair(bits);
            try (RSAPrivateKey privateKey = new RSAPrivateKey(pair.getPrivate().getEncoded());
                    RSAPublicKey publicKey = publicKey(pair)) {
                byte[] secret = randomBytes(48);
                byte[] encrypted = PreMasterSecret.encrypt(secret, publicKey, new byte[0]);
                assertEquals(bits / 8, encrypted.length);
                Cipher jdk = Cipher.getInstance("RSA/ECB/PKCS1Padding");
                jdk.init(Cipher.DECRYPT_MODE, pair.getPrivate());
                assertArrayEquals(secret, jdk.doFinal(encrypted));

                byte[] message = randomBytes(bits / 8 - 11); // the longest that fits
                jdk.init(Cipher.ENCRYPT_MODE, pair.getPublic());
                assertArrayEquals(
                        message, PreMasterSecret.decrypt(privateKey, jdk.doFinal(message)));
                assertEquals("CINDER error 525",
                        assertThrows(SecurityException.class,
                                ()
                                        -> PreMasterSecret.encrypt(
                                                Arrays.copyOf(message, message.length + 1),
                                                publicKey, new byte[0]))
                                .getMessage());
            }
        }
        KeyPair pair = jdkPair(512);
        try (RSAPublicKey publicKey = publicKey(pair)) {
            byte[] seed = {4, 2};
            byte[] secret = randomBytes(48);
            assertArrayEquals(PreMasterSecret.encrypt(secret, publicKey, seed),
                    PreMasterSecret.encrypt(secret, publicKey, seed),
                    "the seed alone fixes the padding");
        }
    }

    @Test
    void decryptSecretAnswersEveryFailureWithAFreshRandomSecret() throws Exception {
        KeyPair pair = jdkPair(1024);
        Cipher jdk = Cipher.getInstance("RSA/ECB/PKCS1Padding");
        jdk.init(Cipher.ENCRYPT_MODE, pair.getPublic());
        int version = 0x0303;
        byte[] secret = randomBytes(48);
        secret[0] = 3;
        secret[1] = 3;
        byte[] good = jdk.doFinal(secret);
        try (RSAPrivateKey key = new RSAPrivateKey(pair.getPrivate().getEncoded())) {
            assertArrayEquals(secret, PreMasterSecret.decryptSecret(key, good, version));

            // A well-formed block of type 1 instead of 2.
            byte[] block = new byte[128];
            Arrays.fill(block, (byte) 0xff);
            block[0] = 0;
            block[1] = 1;
            block[128 - 49] = 0;
            System.arraycopy(secret, 0, block, 128 - 48, 48);
            Cipher raw = Cipher.getInstance("RSA/ECB/NoPadding");
            raw.init(Cipher.ENCRYPT_MODE, pair.getPublic());
            byte[] badPadding = raw.doFinal(block);
            byte[][] failures = {
                    badPadding, Arrays.copyOf(good, good.length - 1), // not one block
                    jdk.doFinal(Arrays.copyOf(secret, 47)), // wrong length
                    jdk.doFinal(secret), // right block, but checked against another version below
            };
            int[] versions = {version, version, version, 0x0302};
            for (int i = 0; i < failures.length; i++) {
                byte[] first = PreMasterSecret.decryptSecret(key, failures[i], versions[i]);
                byte[] second = PreMasterSecret.decryptSecret(key, failures[i], versions[i]);
                assertEquals(48, first.length, "failure " + i);
                assertFalse(Arrays.equals(secret, first), "failure " + i);
                assertNotEquals(HexFormat.of().formatHex(first), HexFormat.of().formatHex(second),
                        "failure " + i + " answers a new random secret each time");
            }
            assertEquals("CINDER error 524",
                    assertThrows(
                            SecurityException.class, () -> PreMasterSecret.decrypt(key, badPadding))
                            .getMessage());
            assertEquals("CINDER error 525",
                    assertThrows(SecurityException.class,
                            () -> PreMasterSecret.decrypt(key, failures[1]))
                            .getMessage());
        }
        // A closed key is a caller's error, never answered with a random secret.
        RSAPrivateKey closed = new RSAPrivateKey(pair.getPrivate().getEncoded());
        closed.close();
        assertThrows(IllegalStateException.class,
                () -> PreMasterSecret.decryptSecret(closed, good, version));
        assertThrows(IllegalStateException.class, () -> PreMasterSecret.decrypt(closed, good));
        assertThrows(IllegalStateException.class, () -> RSASignature.sign(secret, closed));
    }
}
