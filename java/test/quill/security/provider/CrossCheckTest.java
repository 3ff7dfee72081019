package quill.security.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigInteger;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.Signature;
import java.security.interfaces.RSAPrivateCrtKey;
import java.security.interfaces.RSAPublicKey;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.RSAKeyGenParameterSpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;
import java.util.Random;
import java.util.stream.Stream;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;
import quill.security.provider.TestKeys.Origin;

/** Every service of the provider against the JDK's own, in both directions. */
class CrossCheckTest {
    private static final int[] MESSAGE_LENGTHS = {0, 1, 55, 56, 63, 64, 65, 1000, 65536 + 3};

    static Stream<Arguments> keys() {
        return Stream.of(Origin.values()).flatMap(origin ->
                Arrays.stream(TestKeys.SIZES).mapToObj(bits -> Arguments.of(origin, bits)));
    }

    @ParameterizedTest
    @ValueSource(strings = {"MD5", "SHA-1"})
    void digestsEqualSun(String algorithm) throws Exception {
        Random random = TestKeys.random(algorithm.hashCode());
        MessageDigest ours = MessageDigest.getInstance(algorithm, TestKeys.CINDER);
        MessageDigest sun = MessageDigest.getInstance(algorithm, "SUN");
        for (int length : MESSAGE_LENGTHS) {
            byte[] data = TestKeys.bytes(random, length);
            // Uneven pieces, single bytes among them, some shorter and some longer than what
            // the provider gathers before a native call, through one reused object.
            for (int at = 0; at < length; ) {
                int piece = Math.min(length - at,
                        random.nextInt(3) == 0 ? 1 : random.nextInt(random.nextBoolean() ? 200 : 700));
                if (piece == 1) {
                    ours.update(data[at]);
                } else {
                    ours.update(data, at, piece);
                }
                at += piece;
            }
            assertArrayEquals(sun.digest(data), ours.digest(),
                    algorithm + " of " + length + " octets");
        }
        ours.update(new byte[] {1, 2, 3});
        ours.reset();
        assertArrayEquals(sun.digest(new byte[0]), ours.digest(), "after reset");
    }

    @ParameterizedTest
    @MethodSource("keys")
    void signaturesEqualSunRsaSignAndVerifyBothWays(Origin origin, int bits) throws Exception {
        KeyPair pair = TestKeys.pair(origin, bits);
        Random random = TestKeys.random(bits);
        for (String algorithm : new String[] {"MD5withRSA", "MD2withRSA"}) {
            Signature ours = Signature.getInstance(algorithm, TestKeys.CINDER);
            Signature theirs = Signature.getInstance(algorithm, "SunRsaSign");
            ours.initSign(pair.getPrivate());
            theirs.initSign(pair.getPrivate());
            for (int length : new int[] {0, 1, 100, 5000}) {
                byte[] data = TestKeys.bytes(random, length);
                ours.update(data);
                theirs.update(data);
                byte[] signature = ours.sign();
                String what =
                        algorithm + " " + origin + " " + bits + " bits, " + length + " octets";
                assertArrayEquals(theirs.sign(), signature, what);

                Signature checker = Signature.getInstance(algorithm, "SunRsaSign");
                checker.initVerify(pair.getPublic());
                checker.update(data);
                assertTrue(checker.verify(signature), what);

                Signature verifier = Signature.getInstance(algorithm, TestKeys.CINDER);
                verifier.initVerify(pair.getPublic());
                verifier.update(data);
                assertTrue(verifier.verify(signature), what);
                verifier.update(data);
                signature[signature.length / 2] ^= 1;
                assertFalse(verifier.verify(signature), what + ", altered signature");
            }
        }
    }

    @ParameterizedTest
    @MethodSource("keys")
    void rsaEncryptionDecryptsOnTheOtherSide(Origin origin, int bits) throws Exception {
        KeyPair pair = TestKeys.pair(origin, bits);
        Random random = TestKeys.random(bits + 1);
        int k = bits / 8;
        Cipher ours = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        Cipher theirs = Cipher.getInstance("RSA/ECB/PKCS1Padding", "SunJCE");
        for (int length : new int[] {0, 1, 48, k - 11}) {
            byte[] message = TestKeys.bytes(random, length);
            String what = origin + " " + bits + " bits, " + length + " octets";

            ours.init(Cipher.ENCRYPT_MODE, pair.getPublic());
            byte[] encrypted = ours.doFinal(message);
            assertEquals(k, encrypted.length, what);
            theirs.init(Cipher.DECRYPT_MODE, pair.getPrivate());
            assertArrayEquals(message, theirs.doFinal(encrypted), what);

            theirs.init(Cipher.ENCRYPT_MODE, pair.getPublic());
            ours.init(Cipher.DECRYPT_MODE, pair.getPrivate());
            ours.update(theirs.doFinal(message));
            assertArrayEquals(message, ours.doFinal(), what);

            // Block type 1: a private key encrypts, a public key decrypts, as in the JDK.
            ours.init(Cipher.ENCRYPT_MODE, pair.getPrivate());
            theirs.init(Cipher.ENCRYPT_MODE, pair.getPrivate());
            byte[] typeOne = ours.doFinal(message);
            assertArrayEquals(theirs.doFinal(message), typeOne, what);
            ours.init(Cipher.DECRYPT_MODE, pair.getPublic());
            assertArrayEquals(message, ours.doFinal(typeOne), what);
        }
    }

    @ParameterizedTest
    @MethodSource("keys")
    void wrappedKeysUnwrapOnTheOtherSide(Origin origin, int bits) throws Exception {
        KeyPair pair = TestKeys.pair(origin, bits);
        SecretKeySpec key = new SecretKeySpec(TestKeys.bytes(TestKeys.random(bits + 2), 32), "AES");
        Cipher ours = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        Cipher theirs = Cipher.getInstance("RSA/ECB/PKCS1Padding", "SunJCE");
        ours.init(Cipher.WRAP_MODE, pair.getPublic());
        theirs.init(Cipher.UNWRAP_MODE, pair.getPrivate());
        assertEquals(key, theirs.unwrap(ours.wrap(key), "AES", Cipher.SECRET_KEY));
        theirs.init(Cipher.WRAP_MODE, pair.getPublic());
        ours.init(Cipher.UNWRAP_MODE, pair.getPrivate());
        assertEquals(key, ours.unwrap(theirs.wrap(key), "AES", Cipher.SECRET_KEY));
    }

    @ParameterizedTest
    @ValueSource(ints = {5, 16, 128})
    void rc4StreamsEqualSunJceInUnevenPieces(int keyLength) throws Exception {
        Random random = TestKeys.random(keyLength);
        SecretKeySpec key = new SecretKeySpec(TestKeys.bytes(random, keyLength), "ARCFOUR");
        byte[] data = TestKeys.bytes(random, 100_000);
        Cipher theirs = Cipher.getInstance("ARCFOUR", "SunJCE");
        theirs.init(Cipher.ENCRYPT_MODE, key);
        byte[] expected = theirs.doFinal(data);

        Cipher ours = Cipher.getInstance("RC4", TestKeys.CINDER);
        ours.init(Cipher.ENCRYPT_MODE, key);
        for (int round = 0; round < 2; round++) { // doFinal starts the stream over
            byte[] out = new byte[data.length];
            int at = 0;
            int[] pieces = {0, 1, 3, 40_000, 7, 0, 33_000}; // one piece above the natives' 32768
            for (int piece : pieces) {
                at += ours.update(data, at, piece, out, at);
            }
            ours.doFinal(data, at, data.length - at, out, at);
            assertArrayEquals(expected, out, "round " + round);
        }
        ours.init(Cipher.DECRYPT_MODE, key);
        assertArrayEquals(data, ours.doFinal(expected));
    }

    @ParameterizedTest
    @ValueSource(ints = {512, 1024, 2048})
    void generatedKeysReadBackInTheJdk(int bits) throws Exception {
        KeyPair pair = TestKeys.pair(Origin.CINDER, bits);
        RSAPublicKey publicKey = (RSAPublicKey) pair.getPublic();
        RSAPrivateCrtKey privateKey = (RSAPrivateCrtKey) pair.getPrivate();
        assertEquals(bits, publicKey.getModulus().bitLength());
        assertEquals(RSAKeyGenParameterSpec.F4, publicKey.getPublicExponent());

        KeyFactory factory = KeyFactory.getInstance("RSA", "SunRsaSign");
        RSAPublicKey jdkPublic = (RSAPublicKey) factory.generatePublic(
                new X509EncodedKeySpec(publicKey.getEncoded()));
        RSAPrivateCrtKey jdkPrivate = (RSAPrivateCrtKey) factory.generatePrivate(
                new PKCS8EncodedKeySpec(privateKey.getEncoded()));
        assertEquals(publicKey.getModulus(), jdkPublic.getModulus());
        assertEquals(publicKey.getPublicExponent(), jdkPublic.getPublicExponent());
        BigInteger[] ours = components(privateKey);
        assertArrayEquals(ours, components(jdkPrivate));
        assertArrayEquals(jdkPublic.getEncoded(), publicKey.getEncoded());
        assertArrayEquals(jdkPrivate.getEncoded(), privateKey.getEncoded());
        assertEquals(publicKey.getModulus(),
                privateKey.getPrimeP().multiply(privateKey.getPrimeQ()));
    }

    @ParameterizedTest
    @ValueSource(ints = {3, 17, 0x7fffffff})
    void generatorTakesThePublicExponentAsked(int exponent) throws Exception {
        KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA", TestKeys.CINDER);
        generator.initialize(new RSAKeyGenParameterSpec(768, BigInteger.valueOf(exponent)));
        KeyPair pair = generator.generateKeyPair();
        assertEquals(BigInteger.valueOf(exponent),
                ((RSAPublicKey) pair.getPublic()).getPublicExponent());
        Signature theirs = Signature.getInstance("MD5withRSA", "SunRsaSign");
        theirs.initSign(pair.getPrivate());
        byte[] signature = theirs.sign();
        Signature ours = Signature.getInstance("MD5withRSA", TestKeys.CINDER);
        ours.initVerify(pair.getPublic());
        assertTrue(ours.verify(signature));
    }

    private static BigInteger[] components(RSAPrivateCrtKey key) {
        return new BigInteger[] {key.getModulus(), key.getPublicExponent(),
                key.getPrivateExponent(), key.getPrimeP(), key.getPrimeQ(),
                key.getPrimeExponentP(), key.getPrimeExponentQ(), key.getCrtCoefficient()};
    }
}
