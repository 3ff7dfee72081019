package quill.security.provider;

import java.security.MessageDigestSpi;
import quill.security.ember.MD5;
import quill.security.ember.SHA1;

/** MD5 and SHA-1 over the native digests. */
final class MessageDigests {
  private MessageDigests() {}

  static final class MD5Spi extends MessageDigestSpi {
    private final MD5 digest = new MD5();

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
      return 16;
    }
  }

  static final class SHA1Spi extends MessageDigestSpi {
    private final SHA1 digest = new SHA1();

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
      return 20;
    }
  }
}
