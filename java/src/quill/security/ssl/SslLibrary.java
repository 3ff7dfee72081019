package quill.security.ssl;

import java.lang.ref.Cleaner;
import quill.security.ember.CinderLibrary;

/** Loads the cinder bridge for the ssl classes and lets CipherRC4 register its IDs. */
final class SslLibrary {
    static final Cleaner CLEANER = Cleaner.create();

    private static volatile boolean loaded;

    private SslLibrary() {}

    static void load() {
        if (!loaded) {
            loadOnce();
        }
    }

    private static synchronized void loadOnce() {
        if (loaded) {
            return;
        }
        CinderLibrary.load();
        CipherRC4.initIDs();
        loaded = true;
    }
}
