package quill.security.provider;

import java.io.ByteArrayOutputStream;
import java.math.BigInteger;
import java.security.InvalidKeyException;
import java.util.Arrays;

/**
 * The few DER forms an RSA key needs: the X.509 SubjectPublicKeyInfo and the PKCS #8
 * PrivateKeyInfo (RFC 5280 section 4.1, RFC 5208, RFC 8017 appendix A.1). Writing always
 * produces DER; reading accepts exactly what writing produces plus long length forms.
 */
final class Der {
    private static final int INTEGER = 0x02;
    private static final int BIT_STRING = 0x03;
    private static final int OCTET_STRING = 0x04;
    private static final int NULL = 0x05;
    private static final int OBJECT_IDENTIFIER = 0x06;
    private static final int SEQUENCE = 0x30;

    /** rsaEncryption, 1.2.840.113549.1.1.1, as its DER contents octets. */
    private static final byte[] RSA_ENCRYPTION = {
        0x2a, (byte) 0x86, 0x48, (byte) 0x86, (byte) 0xf7, 0x0d, 0x01, 0x01, 0x01
    };

    private Der() {}

    /** SubjectPublicKeyInfo of an RSA public key. */
    static byte[] subjectPublicKeyInfo(BigInteger modulus, BigInteger exponent) {
        byte[] rsaPublicKey = sequence(integer(modulus), integer(exponent));
        byte[] bits = new byte[rsaPublicKey.length + 1]; // leading octet: no unused bits
        System.arraycopy(rsaPublicKey, 0, bits, 1, rsaPublicKey.length);
        return sequence(rsaAlgorithm(), tagged(BIT_STRING, bits));
    }

    /**
     * PrivateKeyInfo of an RSA private key from its eight RFC 8017 values, in that order
     * (n, e, d, p, q, dP, dQ, qInv). The result holds the private key: the caller wipes it.
     */
    static byte[] privateKeyInfo(BigInteger... values) {
        byte[][] fields = new byte[values.length + 1][];
        fields[0] = integer(BigInteger.ZERO);
        for (int i = 0; i < values.length; i++) {
            fields[i + 1] = integer(values[i]);
        }
        byte[] rsaPrivateKey = sequence(fields);
        byte[] octets = tagged(OCTET_STRING, rsaPrivateKey);
        byte[] info = sequence(integer(BigInteger.ZERO), rsaAlgorithm(), octets);
        for (byte[] field : fields) {
            Arrays.fill(field, (byte) 0);
        }
        Arrays.fill(rsaPrivateKey, (byte) 0);
        Arrays.fill(octets, (byte) 0);
        return info;
    }

    /**
     * The eight values (n, e, d, p, q, dP, dQ, qInv) of a version 0 PrivateKeyInfo of an
     * rsaEncryption key.
     */
    static BigInteger[] readPrivateKeyInfo(byte[] encoding) throws InvalidKeyException {
        Reader info = new Reader(encoding).enter(SEQUENCE);
        if (info.readInteger().signum() != 0) {
            throw new InvalidKeyException("PrivateKeyInfo: unknown version");
        }
        Reader algorithm = info.enter(SEQUENCE);
        if (!Arrays.equals(algorithm.read(OBJECT_IDENTIFIER), RSA_ENCRYPTION)) {
            throw new InvalidKeyException("PrivateKeyInfo: not an rsaEncryption key");
        }
        Reader rsaKey = new Reader(info.read(OCTET_STRING)).enter(SEQUENCE);
        if (rsaKey.readInteger().signum() != 0) {
            throw new InvalidKeyException(
                    "RSAPrivateKey: only two-prime keys (version 0) are supported");
        }
        BigInteger[] values = new BigInteger[8];
        for (int i = 0; i < values.length; i++) {
            values[i] = rsaKey.readInteger();
        }
        return values;
    }

    private static byte[] rsaAlgorithm() {
        return sequence(tagged(OBJECT_IDENTIFIER, RSA_ENCRYPTION), tagged(NULL, new byte[0]));
    }

    private static byte[] integer(BigInteger value) {
        return tagged(INTEGER, value.toByteArray()); // minimal two's complement, as DER wants
    }

    private static byte[] sequence(byte[]... fields) {
        ByteArrayOutputStream contents = new ByteArrayOutputStream();
        for (byte[] field : fields) {
            contents.writeBytes(field);
        }
        byte[] octets = contents.toByteArray();
        byte[] result = tagged(SEQUENCE, octets);
        Arrays.fill(octets, (byte) 0);
        return result;
    }

    private static byte[] tagged(int tag, byte[] contents) {
        int length = contents.length;
        int lengthOctets = length < 0x80 ? 0 : (32 - Integer.numberOfLeadingZeros(length) + 7) / 8;
        byte[] out = new byte[2 + lengthOctets + length];
        out[0] = (byte) tag;
        if (lengthOctets == 0) {
            out[1] = (byte) length;
        } else {
            out[1] = (byte) (0x80 | lengthOctets);
            for (int i = 0; i < lengthOctets; i++) {
                out[2 + i] = (byte) (length >>> (8 * (lengthOctets - 1 - i)));
            }
        }
        System.arraycopy(contents, 0, out, 2 + lengthOctets, length);
        return out;
    }

    /** Reads tag-length-value elements one after the other from a range of octets. */
    private static final class Reader {
        private final byte[] data;
        private int position;
        private final int end;

        Reader(byte[] data) {
            this(data, 0, data.length);
        }

        private Reader(byte[] data, int position, int end) {
            this.data = data;
            this.position = position;
            this.end = end;
        }

        /** The contents of the next element, which must carry this tag. */
        byte[] read(int tag) throws InvalidKeyException {
            int length = header(tag);
            byte[] contents = Arrays.copyOfRange(data, position, position + length);
            position += length;
            return contents;
        }

        /** A reader over the contents of the next element, which must carry this tag. */
        Reader enter(int tag) throws InvalidKeyException {
            int length = header(tag);
            Reader inner = new Reader(data, position, position + length);
            position += length;
            return inner;
        }

        BigInteger readInteger() throws InvalidKeyException {
            int length = header(INTEGER);
            if (length == 0) {
                throw new InvalidKeyException("DER: empty INTEGER");
            }
            BigInteger value = new BigInteger(data, position, length);
            position += length;
            return value;
        }

        private int header(int tag) throws InvalidKeyException {
            if (end - position < 2 || (data[position] & 0xff) != tag) {
                throw new InvalidKeyException("DER: expected tag " + tag);
            }
            int first = data[position + 1] & 0xff;
            position += 2;
            int length = first;
            if (first >= 0x80) {
                int count = first & 0x7f;
                if (count == 0 || count > 3 || end - position < count) {
                    throw new InvalidKeyException("DER: bad length");
                }
                length = 0;
                for (int i = 0; i < count; i++) {
                    length = (length << 8) | (data[position++] & 0xff);
                }
            }
            if (length > end - position) {
                throw new InvalidKeyException("DER: element longer than its container");
            }
            return length;
        }
    }
}
