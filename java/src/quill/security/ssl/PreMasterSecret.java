package quill.security.ssl;

import java.security.SecureRandom;
import java.util.Arrays;
import java.util.Objects;
import quill.security.ember.EmberPrivateKey;
import quill.security.ember.EmberPublicKey;
import quill.security.ember.RSAPrivateKey;
import quill.security.ember.RSAPublicKey;

/** PKCS #1 v1.5 encryption (block type 2) of the TLS pre-master secret. */
public final class PreMasterSecret {
    /** Length of the TLS RSA pre-master secret. */
    public static final int SECRET_LENGTH = 48;

    /** The natives are instance methods that ignore their receiver. */
    private static final PreMasterSecret NATIVES = new PreMasterSecret();
    private static final SecureRandom RANDOM = new SecureRandom();

    private PreMasterSecret() {}

    private native byte[] decryptAndUnpad(EmberPrivateKey key, byte[] data);

    private native byte[] padAndEncrypt(byte[] secret, EmberPublicKey key, byte[] seed);

    /**
     * Encrypts {@code secret} (at most the modulus length minus 11 octets) with {@code key};
     * the padding's random octets come from a generator seeded with {@code seed}, or with
     * the system's random source when it is empty.
     *
     * @throws SecurityException "CINDER error 525" for a secret that does not fit
     */
    public static byte[] encrypt(byte[] secret, RSAPublicKey key, byte[] seed) {
        SslLibrary.load();
        Objects.requireNonNull(secret, "secret");
        Objects.requireNonNull(key, "key");
        Objects.requireNonNull(seed, "seed");
        // Locked so that the key cannot be closed while the native reads it.
        synchronized (key) {
            return NATIVES.padAndEncrypt(secret, key, seed);
        }
    }

    /**
     * Decrypts one block and returns the message it carries.
     *
     * @throws SecurityException "CINDER error 524" for bad padding, "CINDER error 525" for
     *     input that is not one block long
     */
    public static byte[] decrypt(RSAPrivateKey key, byte[] encrypted) {
        SslLibrary.load();
        Objects.requireNonNull(key, "key");
        Objects.requireNonNull(encrypted, "encrypted");
        synchronized (key) {
            key.bitLength();  // throws IllegalStateException once the key is closed
            return NATIVES.decryptAndUnpad(key, encrypted);
        }
    }

    /**
     * Decrypts the pre-master secret a TLS client sent (RFC 5246 section 7.4.7.1). When the
     * padding, the length (48) or the version (the first two octets, {@code clientVersion}
     * >> 8 and {@code clientVersion} & 0xff) is wrong, the answer is 48 random octets
     * instead: no exception and no separate path, so a peer cannot tell the failures apart.
     */
    public static byte[] decryptSecret(RSAPrivateKey key, byte[] encrypted, int clientVersion) {
        SslLibrary.load();
        Objects.requireNonNull(key, "key");
        Objects.requireNonNull(encrypted, "encrypted");
        // The replacement is made before decrypting, whatever the outcome.
        byte[] replacement = new byte[SECRET_LENGTH];
        RANDOM.nextBytes(replacement);
        byte[] decrypted;
        synchronized (key) {
            key.bitLength();  // a closed key is the caller's error, not a bad block
            try {
                decrypted = NATIVES.decryptAndUnpad(key, encrypted);
            } catch (SecurityException badBlock) {
                decrypted = new byte[0];
            }
        }
        // Secret from here on: the decrypted octets and whether they were accepted.
        byte[] candidate = new byte[SECRET_LENGTH];
        System.arraycopy(decrypted, 0, candidate, 0, Math.min(decrypted.length, SECRET_LENGTH));
        int accepted = isZero(decrypted.length ^ SECRET_LENGTH)
                & isZero(((candidate[0] & 0xff) ^ ((clientVersion >> 8) & 0xff))
                        | ((candidate[1] & 0xff) ^ (clientVersion & 0xff)));
        int keep = -accepted;
        byte[] secret = new byte[SECRET_LENGTH];
        for (int i = 0; i < SECRET_LENGTH; i++) {
            secret[i] = (byte) ((candidate[i] & keep) | (replacement[i] & ~keep));
        }
        Arrays.fill(decrypted, (byte) 0);
        Arrays.fill(candidate, (byte) 0);
        Arrays.fill(replacement, (byte) 0);
        return secret;
    }

    /** 1 when {@code value} is 0, else 0, without a branch on it. */
    private static int isZero(int value) {
        return ((value | -value) >>> 31) ^ 1;
    }
}
