package quill.security.ember;

import java.util.Objects;

/**
 * Generates RSA key pairs natively. The object owns no native state: each generate() hands
 * back the whole pair.
 */
public final class RSAKeyGen {
    // Written by genKeys (fields at offsets 24, 28 and 32 of the native layout).
    private byte[] modulus;
    private byte[] publicExponent;
    private byte[] privateKeyInfo;

    public RSAKeyGen() {
        CinderLibrary.load();
    }

    static native void initIDs();

    private native void genKeys(int modulusBits, int publicExponent, byte[] seed);

    /**
     * Generates a key pair of {@code modulusBits} bits with {@code publicExponent}, seeding
     * the generator with {@code seed} (an empty seed: the system's random source).
     *
     * @throws SecurityException "CINDER error N" for parameters the generator refuses
     */
    public synchronized void generate(int modulusBits, int publicExponent, byte[] seed) {
        Objects.requireNonNull(seed, "seed");
        genKeys(modulusBits, publicExponent, seed);
    }

    /** The modulus, unsigned big-endian. */
    public synchronized byte[] getModulus() {
        return copyOf(modulus);
    }

    /** The public exponent, unsigned big-endian. */
    public synchronized byte[] getPublicExponent() {
        return copyOf(publicExponent);
    }

    /** The private key as a DER PKCS #8 PrivateKeyInfo. */
    public synchronized byte[] getPrivateKeyInfo() {
        return copyOf(privateKeyInfo);
    }

    private static byte[] copyOf(byte[] value) {
        if (value == null) {
            throw new IllegalStateException("no key pair generated yet");
        }
        return value.clone();
    }
}
