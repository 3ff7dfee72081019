package quill.security.ember;

/** MD5 with RSA (PKCS #1 v1.5, RFC 8017 section 8.2). */
public final class MD5RSA extends EmberSig {
    public MD5RSA() {
        super(MD5RSA::new);
    }

    private MD5RSA(State state) {
        super(state);
    }

    @Override
    native void initSign();

    @Override
    native void initVerify();
}
