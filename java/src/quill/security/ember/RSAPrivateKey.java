package quill.security.ember;

/** An RSA private key, made from its DER PKCS #8 PrivateKeyInfo encoding. */
public final class RSAPrivateKey extends EmberPrivateKey {
    private int bitLength;

    /**
     * Decodes {@code privateKeyInfo}, a DER PKCS #8 PrivateKeyInfo of an RSA key.
     *
     * @throws SecurityException "CINDER error N" when the encoding is not such a key
     * @throws NullPointerException when {@code privateKeyInfo} is null
     */
    public RSAPrivateKey(byte[] privateKeyInfo) {
        super(RSAPrivateKey::new);
        construct(() -> bitLength = native_init(privateKeyInfo));
    }

    private RSAPrivateKey(KeyState state) {
        super(state);
    }

    private native int native_init(byte[] encoded);

    /** Returns the modulus length in bits, rounded up to whole octets. */
    public synchronized int bitLength() {
        checkOpen();
        return bitLength;
    }
}
