package quill.security.provider;

import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.InvalidParameterException;
import java.security.KeyPair;
import java.security.KeyPairGeneratorSpi;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.RSAKeyGenParameterSpec;
import java.util.Arrays;
import quill.security.ember.RSAKeyGen;

/**
 * RSA key pairs of 512 to 2048 bits from the native generator, seeded with octets of the
 * caller's SecureRandom (the system's when none is given).
 */
final class RSAKeyPairGenerator extends KeyPairGeneratorSpi {
    static final int MIN_BITS = 512;
    static final int MAX_BITS = EmberKeys.MAX_MODULUS_BITS;
    private static final int DEFAULT_BITS = 2048;
    private static final int SEED_OCTETS = 32;

    private int bits = DEFAULT_BITS;
    private int publicExponent = RSAKeyGenParameterSpec.F4.intValue();
    private SecureRandom random;

    @Override
    public void initialize(int keysize, SecureRandom random) {
        checkBits(keysize);
        bits = keysize;
        publicExponent = RSAKeyGenParameterSpec.F4.intValue();
        this.random = random;
    }

    @Override
    public void initialize(AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidAlgorithmParameterException {
        if (!(params instanceof RSAKeyGenParameterSpec spec) || spec.getKeyParams() != null) {
            throw new InvalidAlgorithmParameterException("Cinder generates RSA keys from an "
                    + "RSAKeyGenParameterSpec without key parameters");
        }
        BigInteger exponent = spec.getPublicExponent();
        if (exponent.bitLength() > 31 || exponent.compareTo(BigInteger.valueOf(3)) < 0
                || !exponent.testBit(0)) {
            throw new InvalidAlgorithmParameterException(
                    "the public exponent must be odd, at least 3 and below 2^31, not " + exponent);
        }
        try {
            checkBits(spec.getKeysize());
        } catch (InvalidParameterException e) {
            throw new InvalidAlgorithmParameterException(e.getMessage());
        }
        bits = spec.getKeysize();
        publicExponent = exponent.intValue();
        this.random = random;
    }

    @Override
    public KeyPair generateKeyPair() {
        if (random == null) {
            random = new SecureRandom();
        }
        byte[] seed = new byte[SEED_OCTETS];
        random.nextBytes(seed);
        RSAKeyGen generator = new RSAKeyGen();
        try {
            generator.generate(bits, publicExponent, seed);
            CinderRSAPublicKey publicKey = new CinderRSAPublicKey(
                    new BigInteger(1, generator.getModulus()),
                    new BigInteger(1, generator.getPublicExponent()));
            return new KeyPair(publicKey,
                    new CinderRSAPrivateCrtKey(generator.getPrivateKeyInfo()));
        } catch (SecurityException | InvalidKeyException e) {
            throw new ProviderException("RSA key generation failed", e);
        } finally {
            Arrays.fill(seed, (byte) 0);
        }
    }

    private static void checkBits(int keysize) {
        if (keysize < MIN_BITS || keysize > MAX_BITS) {
            throw new InvalidParameterException("Cinder generates RSA keys of " + MIN_BITS + " to "
                    + MAX_BITS + " bits, not " + keysize);
        }
    }
}
