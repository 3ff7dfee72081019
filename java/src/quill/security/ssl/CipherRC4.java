package quill.security.ssl;

import java.lang.ref.Cleaner;
import java.util.Objects;

/**
 * The RC4 stream cipher, run natively; one object per direction, the key stream continuing
 * from call to call. Close it when done (a Cleaner releases it otherwise).
 */
public final class CipherRC4 implements AutoCloseable {
    /** The native cipher and key objects (fields at offsets 0 and 8 of the native layout). */
    static final class State {
        long cipher;
        long key;
    }

    /** Most octets one native call transforms. */
    private static final int PIECE = 32768;

    final State state;
    private final Cleaner.Cleanable cleanable;
    private boolean closed;

    /**
     * Starts the key stream of {@code key} (1 to 256 octets).
     *
     * @throws SecurityException "CINDER error 528" for a key of another length
     */
    public CipherRC4(byte[] key) {
        SslLibrary.load();
        Objects.requireNonNull(key, "key");
        State shared = new State();
        state = shared;
        // The release works on a stand-in sharing the state: reaching this object from the
        // Cleaner would keep it reachable for ever.
        cleanable = SslLibrary.CLEANER.register(this, () -> new CipherRC4(shared).finalize());
        boolean made = false;
        try {
            nativeInit(key);
            made = true;
        } finally {
            if (!made) {
                cleanable.clean();
            }
        }
    }

    private CipherRC4(State state) {
        this.state = state;
        cleanable = null;
    }

    static native void initIDs();

    private native void nativeInit(byte[] key);

    private native void xor(byte[] data, int offset, int length);

    /** Releases the native objects: called through close() or by the Cleaner. */
    @Override
    @SuppressWarnings("deprecation") // the library fixes this native's name
    protected native void finalize();

    /** Transforms {@code length} octets of {@code data} from {@code offset} in place. */
    public synchronized void update(byte[] data, int offset, int length) {
        checkOpen();
        Objects.requireNonNull(data, "data");
        Objects.checkFromIndexSize(offset, length, data.length);
        for (int done = 0; done < length; done += PIECE) {
            xor(data, offset + done, Math.min(PIECE, length - done));
        }
    }

    private void checkOpen() {
        if (closed) {
            throw new IllegalStateException("CipherRC4 is closed");
        }
    }

    /** Releases the native objects; later uses throw IllegalStateException. Idempotent. */
    @Override
    public synchronized void close() {
        closed = true;
        cleanable.clean();
    }
}
