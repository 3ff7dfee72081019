package quill.security.ember;

import java.lang.ref.Cleaner;
import java.util.function.Function;

/**
 * The native state {@code S} of a cinder object and its release: at once by close(), or by
 * a Cleaner once the object is dropped. The state lives in its own small object so that the
 * release can reach it without reaching the owner (which would then never become
 * unreachable); the release calls the class's finalizing native on a stand-in, made by
 * {@code carrier}, that shares the state. The finalizing natives clear what they release, so
 * a second call finds nothing left: where the native is named {@code finalize} (its name is
 * the library's), the VM's own finalization may call it too, harmlessly.
 */
abstract class NativeObject<S> implements AutoCloseable {
    final S state;
    private final Cleaner.Cleanable cleanable;
    private boolean closed;

    NativeObject(S state, Function<S, ? extends NativeObject<S>> carrier) {
        CinderLibrary.load();
        this.state = state;
        cleanable = CinderLibrary.CLEANER.register(this, () -> carrier.apply(state).release());
    }

    /** A stand-in that only carries {@code state} to the release. */
    NativeObject(S state) {
        this.state = state;
        cleanable = null;
    }

    /** Calls the class's finalizing native. */
    abstract void release();

    /**
     * Runs the constructing native {@code init}; when it throws, releases at once whatever
     * it made before rethrowing, instead of leaving that to the Cleaner.
     */
    final void construct(Runnable init) {
        boolean made = false;
        try {
            init.run();
            made = true;
        } finally {
            if (!made) {
                cleanable.clean();
            }
        }
    }

    /**
     * Throws IllegalStateException once the object is closed. Called with the object's lock
     * held, by the methods that then reach the native state.
     */
    final void checkOpen() {
        if (closed) {
            throw new IllegalStateException(getClass().getSimpleName() + " is closed");
        }
    }

    /** Releases the native state; later uses throw IllegalStateException. Idempotent. */
    @Override
    public synchronized void close() {
        closed = true;
        cleanable.clean();
    }
}
