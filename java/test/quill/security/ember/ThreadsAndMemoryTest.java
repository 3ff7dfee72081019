package quill.security.ember;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.MessageDigest;
import java.security.Signature;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import org.junit.jupiter.api.Test;

import quill.security.ssl.CipherRC4;

class ThreadsAndMemoryTest {
    @Test
    void eightThreadsWithTheirOwnObjectsGetTheJdksResults() throws Exception {
        KeyPair pair = JdkKeys.pair(1024);
        ExecutorService pool = Executors.newFixedThreadPool(8);
        List<Future<?>> results = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            final long seed = t;
            results.add(pool.submit(() -> {
                Random random = new Random(seed);
                MessageDigest md5 = MessageDigest.getInstance("MD5");
                MessageDigest sha1 = MessageDigest.getInstance("SHA-1");
                Signature jdk = Signature.getInstance("MD5withRSA");
                jdk.initVerify(pair.getPublic());
                try (MD5 ourMd5 = new MD5(); SHA1 ourSha1 = new SHA1(); MD5RSA sig = new MD5RSA();
                        RSAPrivateKey key = new RSAPrivateKey(pair.getPrivate().getEncoded())) {
                    for (int round = 0; round < 200; round++) {
                        byte[] data = new byte[random.nextInt(4000)];
                        random.nextBytes(data);
                        ourMd5.update(data, 0, data.length);
                        ourSha1.update(data, 0, data.length);
                        assertArrayEquals(md5.digest(data), ourMd5.digest());
                        assertArrayEquals(sha1.digest(data), ourSha1.digest());
                        byte[] key16 = new byte[16];
                        random.nextBytes(key16);
                        byte[] twice = data.clone();
                        try (CipherRC4 there = new CipherRC4(key16);
                                CipherRC4 back = new CipherRC4(key16)) {
                            there.update(twice, 0, twice.length);
                            back.update(twice, 0, twice.length);
                        }
                        assertArrayEquals(data, twice);
                        if (round % 20 == 0) {
                            sig.initSign(key);
                            sig.update(data, 0, data.length);
                            jdk.update(data);
                            assertTrue(jdk.verify(sig.sign()));
                        }
                    }
                }
                return null;
            }));
        }
        pool.shutdown();
        for (Future<?> result : results) {
            result.get();
        }
    }

    // Shared objects: every call either completes whole or, once the object is closed,
    // throws IllegalStateException; closing while others use them must not crash the VM.
    @Test
    void sharedObjectsSerialiseCallsAndCloseUnderUseCleanly() throws Exception {
        KeyPair pair = JdkKeys.pair(512);
        MD5 digest = new MD5();
        CipherRC4 cipher = new CipherRC4(new byte[16]);
        RSAPrivateKey key = new RSAPrivateKey(pair.getPrivate().getEncoded());
        ExecutorService pool = Executors.newFixedThreadPool(4);
        List<Future<?>> results = new ArrayList<>();
        for (int t = 0; t < 4; t++) {
            results.add(pool.submit(() -> {
                byte[] data = new byte[1000];
                try (MD5RSA sig = new MD5RSA()) {
                    for (int round = 0; round < 1000; round++) {
                        try {
                            digest.update(data, 0, data.length);
                            assertEquals(16, digest.digest().length);
                            cipher.update(data, 0, data.length);
                            sig.initSign(key);
                            sig.update(data, 0, data.length);
                            assertEquals(64, sig.sign().length);
                        } catch (IllegalStateException closed) {
                            // closed by the main thread
                        }
                    }
                }
                return null;
            }));
        }
        Thread.sleep(100);
        digest.close();
        cipher.close();
        key.close();
        pool.shutdown();
        for (Future<?> result : results) {
            result.get();
        }
    }

    private static long residentKiB() throws Exception {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IllegalStateException("no VmRSS in /proc/self/status");
    }

    /** Drops {@code digests} digest objects and {@code keys} keys and signatures unclosed. */
    private static void dropObjects(int digests, int keys, byte[] keyInfo) {
        byte[] data = {1, 2, 3};
        for (int i = 0; i < digests; i++) {
            EmberDigest digest = (i & 1) == 0 ? new MD5() : new SHA1();
            digest.update(data, 0, data.length);
        }
        for (int i = 0; i < keys; i++) {
            RSAPrivateKey key = new RSAPrivateKey(keyInfo);
            MD5RSA sig = new MD5RSA();
            sig.initSign(key);
            sig.update(data, 0, data.length);
        }
    }

    /** The resident size after the Cleaner has had a few GC cycles to catch up. */
    private static long settledKiB() throws Exception {
        for (int nudge = 0; nudge < 8; nudge++) {
            System.gc();
            Thread.sleep(100);
        }
        return residentKiB();
    }

    // The JVM runs with a small heap (see java/CMakeLists.txt), so growth beyond it is
    // native state. The allocator keeps freed memory for reuse rather than giving it back,
    // and the Cleaner lags behind a fast loop, so the resident size first climbs to a high
    // mark; what must not happen is further growth round after round. Unreleased state
    // grows by over 100 MiB a round (250,000 digests, 5,000 keys and signatures).
    @Test
    void droppedObjectsReleaseTheirNativeState() throws Exception {
        byte[] keyInfo = JdkKeys.pair(512).getPrivate().getEncoded();
        dropObjects(250_000, 5_000, keyInfo);
        long first = settledKiB();
        long last = first;
        for (int round = 0; round < 4; round++) {
            dropObjects(250_000, 5_000, keyInfo);
            last = settledKiB();
        }
        assertTrue(last <= first + 48 * 1024,
                "resident " + first + " KiB after the first round, " + last + " KiB after five");
    }
}
