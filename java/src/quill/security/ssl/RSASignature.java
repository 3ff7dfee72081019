package quill.security.ssl;

import java.util.Objects;
import quill.security.ember.EmberPrivateKey;
import quill.security.ember.EmberPublicKey;
import quill.security.ember.RSAPrivateKey;
import quill.security.ember.RSAPublicKey;

/** Raw PKCS #1 v1.5 type 1 signatures: the caller's bytes padded and signed, and recovered. */
public final class RSASignature {
    /** The natives are instance methods that ignore their receiver. */
    private static final RSASignature NATIVES = new RSASignature();

    private RSASignature() {}

    private native byte[] sign(byte[] data, EmberPrivateKey key);

    private native byte[] XXXverify(EmberPublicKey key, byte[] signature);

    /**
     * Pads {@code data} as a type 1 block of the modulus length and signs it with {@code key}.
     *
     * @throws SecurityException "CINDER error N" when the data does not fit or the key is closed
     */
    public static byte[] sign(byte[] data, RSAPrivateKey key) {
        SslLibrary.load();
        Objects.requireNonNull(data, "data");
        Objects.requireNonNull(key, "key");
        // Locked so that the key cannot be closed while the native reads it.
        synchronized (key) {
            key.bitLength();  // throws IllegalStateException once the key is closed
            return NATIVES.sign(data, (EmberPrivateKey) key);
        }
    }

    /**
     * Returns the data carried in the type 1 block of {@code signature}.
     *
     * @throws SecurityException "CINDER error 524" for a block that is not a type 1 block,
     *     "CINDER error 525" for a signature that is not one block long
     */
    public static byte[] recover(RSAPublicKey key, byte[] signature) {
        SslLibrary.load();
        Objects.requireNonNull(key, "key");
        Objects.requireNonNull(signature, "signature");
        synchronized (key) {
            return NATIVES.XXXverify(key, signature);
        }
    }
}
