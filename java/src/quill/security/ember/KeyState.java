package quill.security.ember;

/** The native state of an RSA key object: the fields at offsets 12 and 16 of the native layout. */
final class KeyState {
    /** Nonzero while the native key object is owned (and so released on close). */
    int present;
    /** The native key object. */
    long key;
}
