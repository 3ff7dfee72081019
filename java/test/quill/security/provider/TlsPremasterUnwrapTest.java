package quill.security.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyPair;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import org.junit.jupiter.api.Test;
import quill.security.provider.TestKeys.Origin;
import sun.security.internal.spec.TlsRsaPremasterSecretParameterSpec;

/**
 * Unwrapping a TLS RSA pre-master secret: a good one comes back, every bad one (padding,
 * length, version) gives 48 random octets instead, without an exception, so a peer cannot
 * tell the failures apart (RFC 5246 section 7.4.7.1).
 */
@SuppressWarnings("deprecation") // the JDK's TLS parameter spec is what its TLS stack passes
class TlsPremasterUnwrapTest {
    private static final int TLS12 = 0x0303;
    private static final String PREMASTER = "TlsRsaPremasterSecret";

    private record Bad(String name, byte[] encrypted) {}

    @Test
    void goodSecretComesBackAndBadOnesBecomeRandom() throws Exception {
        KeyPair pair = TestKeys.pair(Origin.CINDER, 1024);
        Random random = TestKeys.random(7);
        byte[] secret = TestKeys.bytes(random, 48);
        secret[0] = 3;
        secret[1] = 3;

        Cipher cipher = unwrapping(pair);
        assertArrayEquals(secret, cipher.unwrap(encrypt(pair, secret), PREMASTER, Cipher.SECRET_KEY)
                .getEncoded());

        byte[] oldVersion = secret.clone();
        oldVersion[1] = 1;
        byte[] notEncrypted = TestKeys.bytes(random, 128);
        notEncrypted[0] = 0;
        List<Bad> bad = List.of(
                new Bad("TLS 1.0 version in a TLS 1.2 hello", encrypt(pair, oldVersion)),
                new Bad("47 octets", encrypt(pair, Arrays.copyOf(secret, 47))),
                new Bad("49 octets", encrypt(pair, Arrays.copyOf(secret, 49))),
                new Bad("not a type 2 block", notEncrypted),
                new Bad("one octet short", Arrays.copyOf(encrypt(pair, secret), 127)));
        for (Bad b : bad) {
            Key first = cipher.unwrap(b.encrypted(), PREMASTER, Cipher.SECRET_KEY);
            Key second = cipher.unwrap(b.encrypted(), PREMASTER, Cipher.SECRET_KEY);
            assertEquals(48, first.getEncoded().length, b.name());
            assertEquals(PREMASTER, first.getAlgorithm(), b.name());
            assertFalse(Arrays.equals(secret, first.getEncoded()), b.name());
            assertFalse(Arrays.equals(first.getEncoded(), second.getEncoded()),
                    b.name() + ": not random");
        }
    }

    @Test
    void withoutTheClientVersionThereIsNoPremasterUnwrap() throws Exception {
        KeyPair pair = TestKeys.pair(Origin.JDK, 1024);
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        cipher.init(Cipher.UNWRAP_MODE, pair.getPrivate());
        byte[] encrypted = encrypt(pair, new byte[48]);
        assertThrows(InvalidKeyException.class,
                () -> cipher.unwrap(encrypted, PREMASTER, Cipher.SECRET_KEY));
    }

    @Test
    void plainDecryptionStillReportsBadPadding() throws Exception {
        KeyPair pair = TestKeys.pair(Origin.JDK, 1024);
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        cipher.init(Cipher.DECRYPT_MODE, pair.getPrivate(),
                new TlsRsaPremasterSecretParameterSpec(TLS12, TLS12));
        byte[] block = new byte[128];
        block[1] = 1;
        assertThrows(BadPaddingException.class, () -> cipher.doFinal(block));
    }

    private static Cipher unwrapping(KeyPair pair) throws Exception {
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding", TestKeys.CINDER);
        cipher.init(Cipher.UNWRAP_MODE, pair.getPrivate(),
                new TlsRsaPremasterSecretParameterSpec(TLS12, TLS12));
        return cipher;
    }

    /** PKCS #1 type 2 encryption with the JDK's cipher, for any message length. */
    private static byte[] encrypt(KeyPair pair, byte[] message) throws Exception {
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding", "SunJCE");
        cipher.init(Cipher.ENCRYPT_MODE, pair.getPublic());
        return cipher.doFinal(message);
    }
}
