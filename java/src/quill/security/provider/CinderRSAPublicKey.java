package quill.security.provider;

import java.io.ObjectStreamException;
import java.math.BigInteger;
import java.security.KeyRep;
import java.security.interfaces.RSAPublicKey;

/** An RSA public key made by the Cinder provider; encoded as an X.509 SubjectPublicKeyInfo. */
public final class CinderRSAPublicKey implements RSAPublicKey {
    private static final long serialVersionUID = 1L;

    private final BigInteger modulus;
    private final BigInteger publicExponent;

    CinderRSAPublicKey(BigInteger modulus, BigInteger publicExponent) {
        this.modulus = modulus;
        this.publicExponent = publicExponent;
    }

    @Override
    public BigInteger getModulus() {
        return modulus;
    }

    @Override
    public BigInteger getPublicExponent() {
        return publicExponent;
    }

    @Override
    public String getAlgorithm() {
        return "RSA";
    }

    @Override
    public String getFormat() {
        return "X.509";
    }

    @Override
    public byte[] getEncoded() {
        return Der.subjectPublicKeyInfo(modulus, publicExponent);
    }

    @Override
    public boolean equals(Object other) {
        return other instanceof RSAPublicKey key
                && modulus.equals(key.getModulus())
                && publicExponent.equals(key.getPublicExponent());
    }

    @Override
    public int hashCode() {
        return modulus.hashCode() * 31 + publicExponent.hashCode();
    }

    @Override
    public String toString() {
        return "Cinder RSA public key, " + modulus.bitLength() + " bits, exponent "
                + publicExponent;
    }

    /** Serialized as its encoding, which every provider's KeyFactory reads back. */
    private Object writeReplace() throws ObjectStreamException {
        return new KeyRep(KeyRep.Type.PUBLIC, getAlgorithm(), getFormat(), getEncoded());
    }
}
