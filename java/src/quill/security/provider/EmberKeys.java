package quill.security.provider;

import java.math.BigInteger;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.interfaces.RSAKey;
import java.security.interfaces.RSAPrivateCrtKey;
import java.util.Arrays;
import quill.security.ember.RSAPrivateKey;
import quill.security.ember.RSAPublicKey;

/**
 * Turns the JCA's RSA keys (the JDK's, ours, any provider's) into the native key objects.
 * Each call makes a fresh native key that the caller owns and closes: native key objects
 * are never shared between the provider's engines, so two threads never touch one.
 */
final class EmberKeys {
    /** The largest modulus the native RSA engines take. */
    static final int MAX_MODULUS_BITS = 2048;

    private EmberKeys() {}

    static RSAPrivateKey privateKey(Key key) throws InvalidKeyException {
        if (!(key instanceof RSAPrivateCrtKey crt) || !"RSA".equals(key.getAlgorithm())) {
            throw new InvalidKeyException("Cinder takes RSA private keys with their CRT values "
                    + "(java.security.interfaces.RSAPrivateCrtKey), not " + describe(key));
        }
        checkSize(crt);
        byte[] encoding = key instanceof CinderRSAPrivateCrtKey ours ? ours.getEncoded()
                : Der.privateKeyInfo(crt.getModulus(), crt.getPublicExponent(),
                        crt.getPrivateExponent(), crt.getPrimeP(), crt.getPrimeQ(),
                        crt.getPrimeExponentP(), crt.getPrimeExponentQ(), crt.getCrtCoefficient());
        try {
            return new RSAPrivateKey(encoding);
        } catch (SecurityException e) {
            throw new InvalidKeyException("the native library refused the private key", e);
        } finally {
            Arrays.fill(encoding, (byte) 0);
        }
    }

    static RSAPublicKey publicKey(Key key) throws InvalidKeyException {
        if (!(key instanceof java.security.interfaces.RSAPublicKey rsa)
                || !"RSA".equals(key.getAlgorithm())) {
            throw new InvalidKeyException("Cinder takes RSA public keys "
                    + "(java.security.interfaces.RSAPublicKey), not " + describe(key));
        }
        checkSize(rsa);
        if (rsa.getPublicExponent().signum() <= 0) {
            throw new InvalidKeyException("RSA public exponent must be positive");
        }
        try {
            return new RSAPublicKey(unsigned(rsa.getModulus()), unsigned(rsa.getPublicExponent()));
        } catch (SecurityException e) {
            throw new InvalidKeyException("the native library refused the public key", e);
        }
    }

    /** The modulus length in octets: the length of every block and signature of the key. */
    static int modulusOctets(Key key) {
        return (((RSAKey) key).getModulus().bitLength() + 7) / 8;
    }

    private static void checkSize(RSAKey key) throws InvalidKeyException {
        BigInteger modulus = key.getModulus();
        if (modulus.signum() <= 0 || modulus.bitLength() > MAX_MODULUS_BITS) {
            throw new InvalidKeyException("Cinder takes RSA moduli of up to " + MAX_MODULUS_BITS
                    + " bits, not " + modulus.bitLength());
        }
    }

    /** The unsigned big-endian octets of a non-negative value. */
    static byte[] unsigned(BigInteger value) {
        byte[] octets = value.toByteArray();
        return octets[0] == 0 && octets.length > 1 ? Arrays.copyOfRange(octets, 1, octets.length)
                : octets;
    }

    private static String describe(Key key) {
        return key == null ? "null" : key.getAlgorithm() + " key " + key.getClass().getName();
    }
}
