package quill.security.provider;

import java.io.ObjectStreamException;
import java.math.BigInteger;
import java.security.InvalidKeyException;
import java.security.KeyRep;
import java.security.MessageDigest;
import java.security.interfaces.RSAPrivateCrtKey;
import java.util.Arrays;

/**
 * An RSA private key made by the Cinder provider, with its CRT values; encoded as a PKCS #8
 * PrivateKeyInfo. The encoding and the values are secret; toString shows neither.
 */
public final class CinderRSAPrivateCrtKey implements RSAPrivateCrtKey {
    private static final long serialVersionUID = 1L;

    private final byte[] encoding;
    private final transient BigInteger[] values; // n, e, d, p, q, dP, dQ, qInv

    /** Takes over the PrivateKeyInfo octets (the caller keeps no copy). */
    CinderRSAPrivateCrtKey(byte[] privateKeyInfo) throws InvalidKeyException {
        this.values = Der.readPrivateKeyInfo(privateKeyInfo);
        this.encoding = privateKeyInfo;
    }

    @Override
    public BigInteger getModulus() {
        return values[0];
    }

    @Override
    public BigInteger getPublicExponent() {
        return values[1];
    }

    @Override
    public BigInteger getPrivateExponent() {
        return values[2];
    }

    @Override
    public BigInteger getPrimeP() {
        return values[3];
    }

    @Override
    public BigInteger getPrimeQ() {
        return values[4];
    }

    @Override
    public BigInteger getPrimeExponentP() {
        return values[5];
    }

    @Override
    public BigInteger getPrimeExponentQ() {
        return values[6];
    }

    @Override
    public BigInteger getCrtCoefficient() {
        return values[7];
    }

    @Override
    public String getAlgorithm() {
        return "RSA";
    }

    @Override
    public String getFormat() {
        return "PKCS#8";
    }

    @Override
    public byte[] getEncoded() {
        return encoding.clone();
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof RSAPrivateCrtKey key) || !"PKCS#8".equals(key.getFormat())) {
            return false;
        }
        byte[] theirs = key.getEncoded();
        try {
            return theirs != null && MessageDigest.isEqual(encoding, theirs);
        } finally {
            if (theirs != null) {
                Arrays.fill(theirs, (byte) 0);
            }
        }
    }

    @Override
    public int hashCode() {
        return getModulus().hashCode();
    }

    @Override
    public String toString() {
        return "Cinder RSA private CRT key, " + getModulus().bitLength() + " bits";
    }

    /** Serialized as its encoding, which every provider's KeyFactory reads back. */
    private Object writeReplace() throws ObjectStreamException {
        return new KeyRep(KeyRep.Type.PRIVATE, getAlgorithm(), getFormat(), getEncoded());
    }
}
