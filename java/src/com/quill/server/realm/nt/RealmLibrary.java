package com.quill.server.realm.nt;

/** Loads the kit's realm bridge ({@code libserver_jni.so}) once per class loader. */
final class RealmLibrary {
    static final String NAME = "server_jni";

    private static volatile boolean loaded;

    private RealmLibrary() {}

    static void load() {
        if (!loaded) {
            loadOnce();
        }
    }

    private static synchronized void loadOnce() {
        if (loaded) {
            return;
        }
        try {
            System.loadLibrary(NAME);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError explained = new UnsatisfiedLinkError(
                    "cannot load the kit's native library " + System.mapLibraryName(NAME)
                    + ": set java.library.path (-Djava.library.path=...) or LD_LIBRARY_PATH"
                    + " to the kit's lib folder (" + e.getMessage() + ")");
            explained.initCause(e);
            throw explained;
        }
        loaded = true;
    }
}
