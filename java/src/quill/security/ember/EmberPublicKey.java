package quill.security.ember;

import java.util.function.Function;

/**
 * A public key held natively. Close it when done (a Cleaner releases it otherwise).
 */
public abstract class EmberPublicKey extends NativeObject<KeyState> {
    EmberPublicKey(Function<KeyState, EmberPublicKey> carrier) {
        super(new KeyState(), carrier);
    }

    EmberPublicKey(KeyState state) {
        super(state);
    }

    static native void initIDs();

    /** Releases the native key: called through close() or by the Cleaner. */
    @Override
    @SuppressWarnings("deprecation") // the library fixes this native's name
    protected native void finalize();

    @Override
    final void release() {
        finalize();
    }
}
