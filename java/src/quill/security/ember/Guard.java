package quill.security.ember;

import java.util.Objects;

/** Argument checks made before a native call. */
final class Guard {
    private Guard() {}

    /** Throws NullPointerException or IndexOutOfBoundsException for a bad array range. */
    static void checkRange(byte[] data, int offset, int length) {
        Objects.requireNonNull(data, "data");
        Objects.checkFromIndexSize(offset, length, data.length);
    }
}
