package quill.security.ember;

/** MD2 with RSA (PKCS #1 v1.5, RFC 8017 section 8.2). */
public final class MD2RSA extends EmberSig {
    public MD2RSA() {
        super(MD2RSA::new);
    }

    private MD2RSA(State state) {
        super(state);
    }

    @Override
    native void initSign();

    @Override
    native void initVerify();
}
