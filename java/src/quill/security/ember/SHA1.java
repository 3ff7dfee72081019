package quill.security.ember;

/** SHA-1 (FIPS 180-4) computed natively. */
public final class SHA1 extends EmberDigest {
    public SHA1() {
        super(SHA1::new);
        constructDigest(this::nativeConstructor);
    }

    private SHA1(State state) {
        super(state);
    }

    static native void initIDs();

    private native void nativeConstructor();

    @Override
    native void nativeUpdateByte(int b);

    @Override
    native void nativeUpdateBytes(byte[] data, int offset, int length);

    @Override
    native byte[] nativeDigest();

    @Override
    native void nativeReset();

    @Override
    native void nativeFinalize();

    @Override
    public int getDigestLength() {
        return 20;
    }
}
