package quill.security.provider;

import java.security.MessageDigestSpi;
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

    abstract static class Base extends MessageDigestSpi {
        private final EmberDigest digest;

        Base(Supplier<EmberDigest> factory) {
            digest = factory.get();
        }

        @Override
        protected void engineUpdate(byte input) {
            digest.update(input);
        }

        @Override
        protected void engineUpdate(byte[] input, int offset, int length) {
            digest.update(input, offset, length);
        }

        @Override
        protected byte[] engineDigest() {
            return digest.digest();
        }

        @Override
        protected void engineReset() {
            digest.reset();
        }

        @Override
        protected int engineGetDigestLength() {
            return digest.getDigestLength();
        }
    }
}
