package quill.security.ember;

/** An RSA public key, made from its modulus and public exponent. */
public final class RSAPublicKey extends EmberPublicKey {
    /**
     * Makes the key from unsigned big-endian octets (leading zero octets allowed).
     *
     * @throws SecurityException "CINDER error N" for values the native key refuses
     * @throws NullPointerException when either array is null
     */
    public RSAPublicKey(byte[] modulus, byte[] exponent) {
        super(RSAPublicKey::new);
        construct(() -> native_init(modulus, exponent));
    }

    private RSAPublicKey(KeyState state) {
        super(state);
    }

    private native void native_init(byte[] modulus, byte[] exponent);
}
