package quill.security.provider;

import java.security.MessageDigestSpi;
import java.util.Arrays;
import java.util.Objects;
import java.util.function.Supplier;
import quill.security.ember.EmberDigest;
import quill.security.ember.MD5;
import quill.security.ember.SHA1;

/** MD5 and SHA-1 over the native digests. */
final class MessageDigests {
    private MessageDigests() {}

    static final class MD5Spi extends Base {
        MD5Spi() {
            super(MD5::new);
        }
    }

    static final class SHA1Spi extends Base {
        SHA1Spi() {
            super(SHA1::new);
        }
    }

    /**
     * Short updates are gathered in a buffer and handed to the native digest with the next
     * longer update or with the digest itself, so that a message fed in small pieces or single
     * octets costs one native call instead of one per piece. The buffer holds message octets,
     * which may be secret (a MAC key, a password): it is wiped once handed over.
     */
    abstract static class Base extends MessageDigestSpi {
        private static final int GATHERED = 256;

        private final EmberDigest digest;
        private final byte[] gathered = new byte[GATHERED];
        private int gatheredLength;

        Base(Supplier<EmberDigest> factory) {
            digest = factory.get();
        }

        @Override
        protected void engineUpdate(byte input) {
            if (gatheredLength == GATHERED) {
                handOver();
            }
            gathered[gatheredLength++] = input;
        }

        @Override
        protected void engineUpdate(byte[] input, int offset, int length) {
            Objects.checkFromIndexSize(offset, length, input.length);
            if (length <= GATHERED - gatheredLength) {
                System.arraycopy(input, offset, gathered, gatheredLength, length);
                gatheredLength += length;
                return;
            }
            handOver();
            digest.update(input, offset, length);
        }

        @Override
        protected byte[] engineDigest() {
            try {
                return digest.digest(gathered, 0, gatheredLength);
            } finally {
                discardGathered();
            }
        }

        @Override
        protected void engineReset() {
            discardGathered();
            digest.reset();
        }

        @Override
        protected int engineGetDigestLength() {
            return digest.getDigestLength();
        }

        private void handOver() {
            if (gatheredLength > 0) {
                try {
                    digest.update(gathered, 0, gatheredLength);
                } finally {
                    discardGathered();
                }
            }
        }

        private void discardGathered() {
            Arrays.fill(gathered, 0, gatheredLength, (byte) 0);
            gatheredLength = 0;
        }
    }
}
