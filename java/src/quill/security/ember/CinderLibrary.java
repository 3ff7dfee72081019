package quill.security.ember;

import java.lang.ref.Cleaner;

/**
 * Loads the kit's cinder bridge ({@code libcinder_jni.so}) once per class loader and lets the
 * native classes register their IDs. The classes of {@code quill.security.ember} and
 * {@code quill.security.ssl} call {@link #load()} before their first native call.
 *
 * <p>The native classes themselves have no static initialisers: the bridge looks them up while
 * it loads, and a class initialiser that waited for the library could then deadlock with it.
 */
public final class CinderLibrary {
    /** The library's name for {@link System#loadLibrary(String)}. */
    public static final String NAME = "cinder_jni";

    /** Releases the native state of every cinder object that is dropped without close(). */
    static final Cleaner CLEANER = Cleaner.create();

    private static volatile boolean loaded;

    private CinderLibrary() {}

    /**
     * Loads the bridge unless it is loaded already.
     *
     * @throws UnsatisfiedLinkError naming the missing library and what to set
     */
    public static void load() {
        if (!loaded) {
            loadOnce();
        }
    }

    private static synchronized void loadOnce() {
        if (loaded) {
            return;
        }
        loadLibrary(NAME);
        EmberDigest.initIDs();
        SHA1.initIDs();
        EmberPrivateKey.initIDs();
        EmberPublicKey.initIDs();
        EmberSig.initIDs();
        RSAKeyGen.initIDs();
        loaded = true;
    }

    /**
     * Loads one native library of the kit with {@link System#loadLibrary(String)}; when it
     * cannot be found, throws an error that says which file is missing and where to point
     * the VM.
     */
    private static void loadLibrary(String name) {
        try {
            System.loadLibrary(name);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError explained = new UnsatisfiedLinkError(
                    "cannot load the kit's native library " + System.mapLibraryName(name)
                    + ": set java.library.path (-Djava.library.path=...) or LD_LIBRARY_PATH"
                    + " to the kit's lib folder (" + e.getMessage() + ")");
            explained.initCause(e);
            throw explained;
        }
    }
}
