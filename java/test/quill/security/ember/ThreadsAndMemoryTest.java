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

    /** The resident size once the Cleaner has caught up (or after a few seconds). */
    private static long settledKiB(long target) throws Exception {
        long resident = Long.MAX_VALUE;
        for (int nudge = 0; nudge < 80 && resident > target; nudge++) {
            System.gc();
            Thread.sleep(250);
            resident = residentKiB();
        }
        return resident;
    }

    // The JVM runs with a small heap (see java/CMakeLists.txt), so growth beyond it is
    // native state nobody released: a million digests and 20,000 keys and signatures hold
    // over 400 MiB of it. The margin leaves room for the JIT, the allocator's arenas and a
    // Cleaner thread that lags on a loaded machine.
    @Test
    void droppedObjectsReleaseTheirNativeState() throws Exception {
        byte[] keyInfo = JdkKeys.pair(512).getPrivate().getEncoded();
        dropObjects(200_000, 2_000, keyInfo);
        long before = settledKiB(0);
        dropObjects(1_000_000, 20_000, keyInfo);
        long limit = before + 96 * 1024;
        long after = settledKiB(limit);
        assertTrue(after <= limit, "resident " + before + " KiB before, " + after + " KiB after");
    }
}
