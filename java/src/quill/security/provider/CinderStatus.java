package quill.security.provider;

/** Reads the status number out of the native library's "CINDER error N" exceptions. */
final class CinderStatus {
    /** A decrypted block that is not a well-formed PKCS #1 block. */
    static final int BAD_BLOCK = 524;
    /** Input that is not exactly one block of the modulus length. */
    static final int BAD_LENGTH = 525;

    private static final String PREFIX = "CINDER error ";

    private CinderStatus() {}

    /** The status an exception carries, or -1 when it carries none. */
    static int of(SecurityException e) {
        String message = e.getMessage();
        if (message == null || !message.startsWith(PREFIX)) {
            return -1;
        }
        try {
            return Integer.parseInt(message.substring(PREFIX.length()));
        } catch (NumberFormatException notAStatus) {
            return -1;
        }
    }

    static boolean isBadBlock(SecurityException e) {
        int status = of(e);
        return status == BAD_BLOCK || status == BAD_LENGTH;
    }
}
