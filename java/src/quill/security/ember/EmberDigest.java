package quill.security.ember;

import java.util.function.Function;

/**
 * A message digest computed natively. Close it when done (a Cleaner releases it otherwise).
 * The public methods are synchronized, so concurrent use of one object gives serialised
 * results.
 */
public abstract class EmberDigest extends NativeObject<EmberDigest.State> {
    /** Where the release finds the native digest state. */
    static final class State {
        long digest;
    }

    /**
     * The native digest state (field at offset 8 of the native layout). The natives use this
     * copy, which the bridge reads straight from the object on every call; the state holder
     * gets its own copy for the release once the constructing native has run. Only the
     * constructing and finalizing natives change the pointer.
     */
    long digest;

    EmberDigest(Function<State, EmberDigest> carrier) {
        super(new State(), carrier);
    }

    EmberDigest(State state) {
        super(state);
        digest = state.digest;
    }

    /** Runs the constructing native {@code init} and hands what it made to the release. */
    final void constructDigest(Runnable init) {
        construct(() -> {
            try {
                init.run();
            } finally {
                state.digest = digest;
            }
        });
    }

    static native void initIDs();

    native void nativeUpdateByte(int b);

    native void nativeUpdateBytes(byte[] data, int offset, int length);

    native byte[] nativeDigest();

    native void nativeReset();

    native void nativeFinalize();

    @Override
    final void release() {
        nativeFinalize();
    }

    /** Adds the low 8 bits of {@code b}. */
    public synchronized void update(int b) {
        checkOpen();
        nativeUpdateByte(b);
    }

    /** Adds {@code length} octets of {@code data} from {@code offset}. */
    public synchronized void update(byte[] data, int offset, int length) {
        checkOpen();
        Guard.checkRange(data, offset, length);
        nativeUpdateBytes(data, offset, length);
    }

    /** Returns the digest of everything added since the last digest or reset, and resets. */
    public synchronized byte[] digest() {
        checkOpen();
        return nativeDigest();
    }

    /**
     * Adds {@code length} octets of {@code data} from {@code offset}, then returns the digest
     * of everything added since the last digest or reset, and resets: update and digest in
     * one step, with the object's lock taken once.
     */
    public synchronized byte[] digest(byte[] data, int offset, int length) {
        checkOpen();
        Guard.checkRange(data, offset, length);
        if (length > 0) {
            nativeUpdateBytes(data, offset, length);
        }
        return nativeDigest();
    }

    /** Discards everything added since the last digest or reset. */
    public synchronized void reset() {
        checkOpen();
        nativeReset();
    }

    /** Returns the length of the digest in octets. */
    public abstract int getDigestLength();
}
