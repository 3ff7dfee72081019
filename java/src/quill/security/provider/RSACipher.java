package quill.security.provider;

import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyFactory;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.SecretKeySpec;
import quill.security.ember.RSAPrivateKey;
import quill.security.ember.RSAPublicKey;
import quill.security.ssl.PreMasterSecret;
import quill.security.ssl.RSASignature;

/**
 * RSA/ECB/PKCS1Padding (RFC 8017 section 7.2). A public key encrypts and a private key
 * decrypts with block type 2; as in the JDK, a private key may also encrypt and a public
 * key decrypt with block type 1. Unwrapping a "TlsRsaPremasterSecret" never fails on the
 * ciphertext: RFC 5246 section 7.4.7.1.
 */
final class RSACipher extends ModelessCipher {
    private static final String TLS_PREMASTER = "TlsRsaPremasterSecret";
    private static final String TLS_PARAMETER_SPEC =
            "sun.security.internal.spec.TlsRsaPremasterSecretParameterSpec";
    private static final int SEED_OCTETS = 32;
    private static final int PADDING_OCTETS = 11;

    private int mode;
    private AutoCloseable nativeKey;
    private SecureRandom random;
    private int modulusOctets;
    private int tlsClientVersion = -1; // the ClientHello version, when the caller gave it
    private byte[] buffer = new byte[0];
    private int buffered;
    private boolean overflow;

    RSACipher() {
        super("RSA", "PKCS1Padding");
    }

    @Override
    protected int engineGetOutputSize(int inputLength) {
        return modulusOctets;
    }

    @Override
    protected int engineGetKeySize(Key key) throws InvalidKeyException {
        if (!(key instanceof java.security.interfaces.RSAKey rsa)) {
            throw new InvalidKeyException("not an RSA key");
        }
        return rsa.getModulus().bitLength();
    }

    @Override
    protected void engineInit(int opmode, Key key, SecureRandom random) throws InvalidKeyException {
        init(opmode, key, random, -1);
    }

    @Override
    protected void engineInit(int opmode, Key key, AlgorithmParameterSpec params,
            SecureRandom random) throws InvalidKeyException, InvalidAlgorithmParameterException {
        int clientVersion = -1;
        if (params != null) {
            boolean decrypting = opmode == Cipher.DECRYPT_MODE || opmode == Cipher.UNWRAP_MODE;
            if (!decrypting || !(key instanceof PrivateKey)) {
                throw new InvalidAlgorithmParameterException(
                        "only a private key's decryption takes parameters "
                        + "(the TLS client version)");
            }
            clientVersion = tlsClientVersion(params);
        }
        init(opmode, key, random, clientVersion);
    }

    @Override
    protected byte[] engineUpdate(byte[] input, int offset, int length) {
        collect(input, offset, length);
        return new byte[0];
    }

    @Override
    protected int engineUpdate(byte[] input, int offset, int length, byte[] output,
            int outputOffset) {
        collect(input, offset, length);
        return 0;
    }

    @Override
    protected byte[] engineDoFinal(byte[] input, int offset, int length)
            throws IllegalBlockSizeException, BadPaddingException {
        collect(input, offset, length);
        byte[] message = Arrays.copyOf(buffer, buffered);
        try {
            return process(message);
        } finally {
            Arrays.fill(message, (byte) 0); // a message to encrypt is secret
            clear();
        }
    }

    @Override
    protected int engineDoFinal(byte[] input, int offset, int length, byte[] output,
            int outputOffset) throws ShortBufferException, IllegalBlockSizeException,
            BadPaddingException {
        if (output.length - outputOffset < modulusOctets) {
            throw new ShortBufferException("the output needs " + modulusOctets + " octets");
        }
        byte[] result = engineDoFinal(input, offset, length);
        System.arraycopy(result, 0, output, outputOffset, result.length);
        Arrays.fill(result, (byte) 0);
        return result.length;
    }

    @Override
    protected byte[] engineWrap(Key key) throws IllegalBlockSizeException, InvalidKeyException {
        byte[] encoded = key.getEncoded();
        if (encoded == null || encoded.length == 0) {
            throw new InvalidKeyException("the key to wrap has no encoding");
        }
        try {
            return process(encoded);
        } catch (BadPaddingException e) {
            throw new InvalidKeyException("wrapping failed", e);
        } finally {
            Arrays.fill(encoded, (byte) 0);
        }
    }

    @Override
    protected Key engineUnwrap(byte[] wrapped, String algorithm, int type)
            throws InvalidKeyException, NoSuchAlgorithmException {
        if (algorithm.equalsIgnoreCase(TLS_PREMASTER) && type == Cipher.SECRET_KEY
                && nativeKey instanceof RSAPrivateKey privateKey) {
            if (tlsClientVersion < 0) {
                throw new InvalidKeyException("unwrapping a " + TLS_PREMASTER
                        + " needs the ClientHello version: init the cipher with a"
                        + " TlsRsaPremasterSecretParameterSpec");
            }
            byte[] secret = PreMasterSecret.decryptSecret(privateKey, wrapped, tlsClientVersion);
            try {
                return new SecretKeySpec(secret, TLS_PREMASTER);
            } finally {
                Arrays.fill(secret, (byte) 0);
            }
        }
        byte[] encoded;
        try {
            encoded = process(wrapped);
        } catch (BadPaddingException | IllegalBlockSizeException e) {
            throw new InvalidKeyException("unwrapping failed", e);
        }
        try {
            switch (type) {
                case Cipher.SECRET_KEY:
                    return new SecretKeySpec(encoded, algorithm);
                case Cipher.PUBLIC_KEY:
                    return KeyFactory.getInstance(algorithm)
                            .generatePublic(new X509EncodedKeySpec(encoded));
                case Cipher.PRIVATE_KEY:
                    return KeyFactory.getInstance(algorithm)
                            .generatePrivate(new PKCS8EncodedKeySpec(encoded));
                default:
                    throw new InvalidKeyException("unknown key type " + type);
            }
        } catch (InvalidKeySpecException e) {
            throw new InvalidKeyException("the unwrapped octets are no " + algorithm + " key", e);
        } finally {
            Arrays.fill(encoded, (byte) 0);
        }
    }

    private void init(int opmode, Key key, SecureRandom random, int clientVersion)
            throws InvalidKeyException {
        AutoCloseable converted;
        switch (opmode) {
            case Cipher.ENCRYPT_MODE, Cipher.WRAP_MODE, Cipher.DECRYPT_MODE, Cipher.UNWRAP_MODE ->
                    converted = key instanceof PrivateKey ? EmberKeys.privateKey(key)
                            : EmberKeys.publicKey(key);
            default -> throw new InvalidKeyException("unknown cipher mode " + opmode);
        }
        closeNativeKey();
        clear();
        mode = opmode;
        nativeKey = converted;
        this.random = random;
        modulusOctets = EmberKeys.modulusOctets(key);
        tlsClientVersion = clientVersion;
        buffer = new byte[modulusOctets];
    }

    private byte[] process(byte[] data) throws IllegalBlockSizeException, BadPaddingException {
        boolean encrypting = mode == Cipher.ENCRYPT_MODE || mode == Cipher.WRAP_MODE;
        int limit = encrypting ? modulusOctets - PADDING_OCTETS : modulusOctets;
        if (overflow || data.length > limit) {
            throw new IllegalBlockSizeException("RSA/ECB/PKCS1Padding takes at most " + limit
                    + " octets here");
        }
        try {
            if (encrypting && nativeKey instanceof RSAPublicKey publicKey) {
                return PreMasterSecret.encrypt(data, publicKey, seed());
            } else if (encrypting) {
                return RSASignature.sign(data, (RSAPrivateKey) nativeKey);
            } else if (nativeKey instanceof RSAPrivateKey privateKey) {
                return PreMasterSecret.decrypt(privateKey, data);
            } else {
                return RSASignature.recover((RSAPublicKey) nativeKey, data);
            }
        } catch (SecurityException e) {
            if (!encrypting && CinderStatus.isBadBlock(e)) {
                BadPaddingException bad = new BadPaddingException("decryption error");
                bad.initCause(e);
                throw bad;
            }
            throw new ProviderException(e.getMessage(), e);
        }
    }

    /** Random octets for the padding, from the caller's SecureRandom or the system's. */
    private byte[] seed() {
        if (random == null) {
            random = new SecureRandom();
        }
        byte[] seed = new byte[SEED_OCTETS];
        random.nextBytes(seed);
        return seed;
    }

    private void collect(byte[] input, int offset, int length) {
        if (length == 0) {
            return;
        }
        if (length > buffer.length - buffered) {
            overflow = true;
            return;
        }
        System.arraycopy(input, offset, buffer, buffered, length);
        buffered += length;
    }

    private void clear() {
        Arrays.fill(buffer, (byte) 0);
        buffered = 0;
        overflow = false;
    }

    private void closeNativeKey() {
        if (nativeKey != null) {
            try {
                nativeKey.close();
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
            nativeKey = null;
        }
    }

    /**
     * The client version of the JDK's TLS parameter spec, read through its public getter.
     * Its package is internal to java.base: the VM must export it to the provider's module
     * (--add-exports java.base/sun.security.internal.spec=ALL-UNNAMED).
     */
    private static int tlsClientVersion(AlgorithmParameterSpec params)
            throws InvalidAlgorithmParameterException {
        if (!params.getClass().getName().equals(TLS_PARAMETER_SPEC)) {
            throw new InvalidAlgorithmParameterException("unknown parameters "
                    + params.getClass().getName());
        }
        try {
            return (Integer) params.getClass().getMethod("getClientVersion").invoke(params);
        } catch (ReflectiveOperationException | RuntimeException e) {
            throw new InvalidAlgorithmParameterException("cannot read the client version of "
                    + TLS_PARAMETER_SPEC + ": export its package to this provider (--add-exports "
                    + "java.base/sun.security.internal.spec=ALL-UNNAMED)", e);
        }
    }
}
