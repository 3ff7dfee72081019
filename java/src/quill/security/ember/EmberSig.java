package quill.security.ember;

import java.util.Objects;
import java.util.function.Function;

/**
 * A PKCS #1 v1.5 signature with a digest, made and checked natively. Each signature runs
 * initSign (or initVerify), any number of updates, then sign (or verify); a new init may
 * follow any of them. Close the object when done (a Cleaner releases it otherwise).
 */
public abstract class EmberSig extends NativeObject<EmberSig.State> {
    /** The native signature and random objects (64-bit fields at offsets 36 and 44). */
    static final class State {
        long signature;
        long random;
    }

    /** Longest signature the natives make: 8192-bit moduli. */
    private static final int MAX_SIGNATURE_LENGTH = 1024;

    private enum Mode { NONE, SIGN, VERIFY }

    /** The key initSign binds (field at offset 8). */
    EmberPrivateKey signKey;
    /** The key initVerify binds (field at offset 12). */
    EmberPublicKey verifyKey;
    private Mode mode = Mode.NONE;

    EmberSig(Function<State, EmberSig> carrier) {
        super(new State(), carrier);
    }

    EmberSig(State state) {
        super(state);
    }

    static native void initIDs();

    native void initAlg();

    /** Chooses the algorithm and binds {@link #signKey}. */
    abstract void initSign();

    /** Chooses the algorithm and binds {@link #verifyKey}. */
    abstract void initVerify();

    native void updateSign(byte[] data, int offset, int length);

    native void updateVerify(byte[] data, int offset, int length);

    native byte[] doSign(int maximumLength);

    native boolean doVerify(byte[] signature);

    @Override
    @SuppressWarnings("deprecation") // the library fixes this native's name
    protected native void finalize();

    @Override
    final void release() {
        finalize();
    }

    /** Starts a signature with {@code key}. */
    public synchronized void initSign(RSAPrivateKey key) {
        begin(Mode.SIGN, key, key, null);
    }

    /** Starts a verification with {@code key}. */
    public synchronized void initVerify(RSAPublicKey key) {
        begin(Mode.VERIFY, key, null, key);
    }

    private void begin(Mode next, NativeObject<KeyState> key, EmberPrivateKey forSigning,
            EmberPublicKey forVerifying) {
        checkOpen();
        Objects.requireNonNull(key, "key");
        mode = Mode.NONE;
        // The key stays locked while the native reads it, so it cannot be closed under it;
        // once bound, the signature holds its own copy of the key.
        synchronized (key) {
            key.checkOpen();
            initAlg();
            signKey = forSigning;
            verifyKey = forVerifying;
            if (next == Mode.SIGN) {
                initSign();
            } else {
                initVerify();
            }
        }
        mode = next;
    }

    /** Adds {@code length} octets of {@code data} from {@code offset} to the message. */
    public synchronized void update(byte[] data, int offset, int length) {
        checkOpen();
        Guard.checkRange(data, offset, length);
        if (mode == Mode.SIGN) {
            updateSign(data, offset, length);
        } else if (mode == Mode.VERIFY) {
            updateVerify(data, offset, length);
        } else {
            throw new IllegalStateException("update before initSign or initVerify");
        }
    }

    /** Returns the signature of the message; a new initSign starts the next one. */
    public synchronized byte[] sign() {
        checkOpen();
        if (mode != Mode.SIGN) {
            throw new IllegalStateException("sign without initSign");
        }
        mode = Mode.NONE;
        return doSign(MAX_SIGNATURE_LENGTH);
    }

    /**
     * Returns whether {@code signature} is the signature of the message: false for a wrong
     * one, never an exception. A new initVerify starts the next one.
     */
    public synchronized boolean verify(byte[] signature) {
        checkOpen();
        Objects.requireNonNull(signature, "signature");
        if (mode != Mode.VERIFY) {
            throw new IllegalStateException("verify without initVerify");
        }
        mode = Mode.NONE;
        return doVerify(signature);
    }
}
