package quill.security.provider;

import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import java.util.Objects;
import javax.crypto.ShortBufferException;
import quill.security.ssl.CipherRC4;

/**
 * ARCFOUR (RC4), a stream cipher: encryption and decryption are the same transform, the key
 * stream runs on across update calls, and doFinal starts it over from the key, as the JCA
 * asks of every cipher. The key octets are secret and wiped when replaced.
 */
final class RC4Cipher extends ModelessCipher {
    private static final int MAX_KEY_OCTETS = 256;

    private byte[] key;
    private CipherRC4 stream;

    RC4Cipher() {
        super("ARCFOUR", "NoPadding");
    }

    @Override
    protected int engineGetOutputSize(int inputLength) {
        return inputLength;
    }

    @Override
    protected int engineGetKeySize(Key key) throws InvalidKeyException {
        byte[] octets = keyOctets(key);
        Arrays.fill(octets, (byte) 0);
        return octets.length * 8;
    }

    @Override
    protected void engineInit(int opmode, Key key, SecureRandom random) throws InvalidKeyException {
        byte[] octets = keyOctets(key);
        CipherRC4 fresh = new CipherRC4(octets);
        closeStream();
        if (this.key != null) {
            Arrays.fill(this.key, (byte) 0);
        }
        this.key = octets;
        stream = fresh;
    }

    @Override
    protected void engineInit(int opmode, Key key, AlgorithmParameterSpec params,
            SecureRandom random) throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params != null) {
            throw new InvalidAlgorithmParameterException("ARCFOUR takes no parameters");
        }
        engineInit(opmode, key, random);
    }

    @Override
    protected byte[] engineUpdate(byte[] input, int offset, int length) {
        Objects.checkFromIndexSize(offset, length, input.length); // copyOfRange would pad
        byte[] output = Arrays.copyOfRange(input, offset, offset + length);
        transform(output, 0, length);
        return output;
    }

    @Override
    protected int engineUpdate(byte[] input, int offset, int length, byte[] output,
            int outputOffset) throws ShortBufferException {
        if (output.length - outputOffset < length) {
            throw new ShortBufferException("the output needs " + length + " octets");
        }
        System.arraycopy(input, offset, output, outputOffset, length);
        transform(output, outputOffset, length);
        return length;
    }

    @Override
    protected byte[] engineDoFinal(byte[] input, int offset, int length) {
        try {
            return engineUpdate(input, offset, length);
        } finally {
            closeStream();
        }
    }

    @Override
    protected int engineDoFinal(byte[] input, int offset, int length, byte[] output,
            int outputOffset) throws ShortBufferException {
        int produced = engineUpdate(input, offset, length, output, outputOffset);
        closeStream();
        return produced;
    }

    private void transform(byte[] data, int offset, int length) {
        if (stream == null) {
            stream = new CipherRC4(key); // the key stream starts over
        }
        stream.update(data, offset, length);
    }

    /** Ends the key stream; the next transform starts a new one from the key. */
    private void closeStream() {
        if (stream != null) {
            stream.close();
            stream = null;
        }
    }

    private static byte[] keyOctets(Key key) throws InvalidKeyException {
        if (key == null || !("ARCFOUR".equalsIgnoreCase(key.getAlgorithm())
                || "RC4".equalsIgnoreCase(key.getAlgorithm())) || !"RAW".equals(key.getFormat())) {
            throw new InvalidKeyException("ARCFOUR takes an ARCFOUR or RC4 key in RAW format");
        }
        byte[] octets = key.getEncoded();
        if (octets == null || octets.length == 0 || octets.length > MAX_KEY_OCTETS) {
            throw new InvalidKeyException("ARCFOUR keys have 1 to " + MAX_KEY_OCTETS + " octets");
        }
        return octets;
    }
}
