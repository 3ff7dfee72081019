package quill.security.ember;

/** MD5 (RFC 1321) computed natively. */
public final class MD5 extends EmberDigest {
    public MD5() {
        super(MD5::new);
        constructDigest(this::nativeConstructor);
    }

    private MD5(State state) {
        super(state);
    }

    private native void nativeConstructor();

    @Override
    public int getDigestLength() {
        return 16;
    }
}
