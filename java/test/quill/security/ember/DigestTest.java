package quill.security.ember;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.security.MessageDigest;
import java.util.Random;
import java.util.function.Supplier;

import org.junit.jupiter.api.Test;

class DigestTest {
    private static final Random RANDOM = new Random(20261212);

    private static void checkAgainstJdk(Supplier<EmberDigest> ours, String jdkName)
            throws Exception {
        MessageDigest jdk = MessageDigest.getInstance(jdkName);
        try (EmberDigest digest = ours.get()) {
            assertEquals(jdk.getDigestLength(), digest.getDigestLength());
            for (int length : new int[] {0, 1, 55, 56, 63, 64, 65, 1000, 100_003}) {
                byte[] data = new byte[length];
                RANDOM.nextBytes(data);
                // Uneven pieces, single bytes through update(int) among them, the last piece
                // through the update-and-digest call when there is one.
                int at = 0;
                while (at < length) {
                    int piece = Math.min(length - at, RANDOM.nextInt(1000));
                    if (at + piece == length) {
                        break;
                    }
                    if (piece == 1) {
                        digest.update(data[at] | 0x7f00); // only the low 8 bits count
                    } else {
                        digest.update(data, at, piece);
                    }
                    at += piece;
                }
                assertArrayEquals(jdk.digest(data), digest.digest(data, at, length - at),
                        jdkName + " of " + length);
            }
            // digest() resets; reset() drops what came before it.
            assertArrayEquals(jdk.digest(), digest.digest());
            digest.update(new byte[] {1, 2, 3}, 0, 3);
            digest.reset();
            digest.update(new byte[] {'a', 'b', 'c'}, 0, 3);
            assertArrayEquals(jdk.digest(new byte[] {'a', 'b', 'c'}), digest.digest());
        }
    }

    @Test
    void digestsEqualTheJdksOnRandomInputs() throws Exception {
        checkAgainstJdk(MD5::new, "MD5");
        checkAgainstJdk(SHA1::new, "SHA-1");
    }

    // The natives themselves, past the Java checks: short ranges reach the library copied,
    // long ones borrowed in place; either way a range outside the array throws and adds
    // nothing.
    @Test
    void nativesRefuseRangesOutsideTheArrayAndAddNothing() throws Exception {
        byte[] abc = {'a', 'b', 'c'};
        byte[] big = new byte[2000];
        int[][] badRanges = {
            {4, 0}, {2, 2}, {-1, 2}, // short: copied
            {1000, 1001}, {-1, 1000}, {1, Integer.MAX_VALUE}, {0, -1}, // long or negative: borrowed
        };
        for (Supplier<EmberDigest> make :
                java.util.List.<Supplier<EmberDigest>>of(MD5::new, SHA1::new)) {
            try (EmberDigest digest = make.get()) {
                MessageDigest jdk =
                        MessageDigest.getInstance(digest instanceof MD5 ? "MD5" : "SHA-1");
                digest.nativeUpdateBytes(abc, 0, 1);
                for (int[] range : badRanges) {
                    byte[] array = Math.abs(range[1]) < 100 ? abc : big;
                    assertThrows(IndexOutOfBoundsException.class,
                            () -> digest.nativeUpdateBytes(array, range[0], range[1]),
                            range[0] + ", " + range[1]);
                }
                assertThrows(NullPointerException.class,
                        () -> digest.nativeUpdateBytes(null, 0, 1));
                digest.nativeUpdateBytes(abc, 1, 2);
                assertArrayEquals(jdk.digest(abc), digest.nativeDigest());
            }
        }
    }

    @Test
    void badArgumentsAndUseAfterCloseThrowBeforeAnyNativeCall() {
        for (Supplier<EmberDigest> make :
                java.util.List.<Supplier<EmberDigest>>of(MD5::new, SHA1::new)) {
            EmberDigest digest = make.get();
            byte[] seven = new byte[7];
            assertThrows(NullPointerException.class, () -> digest.update(null, 0, 0));
            assertThrows(NullPointerException.class, () -> digest.digest(null, 0, 0));
            int[][] badRanges = {{3, 5}, {-1, 1}, {0, -1}, {8, 0}, {1, Integer.MAX_VALUE}};
            for (int[] range : badRanges) {
                assertThrows(IndexOutOfBoundsException.class,
                        () -> digest.update(seven, range[0], range[1]));
                assertThrows(IndexOutOfBoundsException.class,
                        () -> digest.digest(seven, range[0], range[1]));
            }
            digest.update(seven, 7, 0); // the empty range at the end is fine
            digest.close();
            digest.close();
            assertThrows(IllegalStateException.class, () -> digest.update(1));
            assertThrows(IllegalStateException.class, digest::digest);
            assertThrows(IllegalStateException.class, digest::reset);
        }
    }
}
