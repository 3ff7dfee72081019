package quill.security.ember;

import java.util.function.Function;

/**
 * A private key held natively. Close it when done (a Cleaner releases it otherwise); the
 * release wipes the key material.
 */
public abstract class EmberPrivateKey extends NativeObject<KeyState> {
    EmberPrivateKey(Function<KeyState, EmberPrivateKey> carrier) {
        super(new KeyState(), carrier);
    }

    EmberPrivateKey(KeyState state) {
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
