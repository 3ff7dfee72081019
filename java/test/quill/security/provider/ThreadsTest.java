package quill.security.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.security.KeyPair;
import java.security.MessageDigest;
import java.security.Signature;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;
import quill.security.provider.TestKeys.Origin;

/** Eight threads, each with its own engines over shared key objects, agree with the JDK. */
class ThreadsTest {
    private static final int THREADS = 8;
    private static final int ROUNDS = 150;

    @Test
    void eightThreadsWithTheirOwnObjects() throws Exception {
        KeyPair jdkPair = TestKeys.pair(Origin.JDK, 1024);
        KeyPair cinderPair = TestKeys.pair(Origin.CINDER, 1024);
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<Future<?>> runs = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                KeyPair pair = t % 2 == 0 ? jdkPair : cinderPair;
                long salt = 1000 + t;
                runs.add(pool.submit(() -> {
                    exercise(pair, TestKeys.random(salt));
                    return null;
                }));
            }
            for (Future<?> run : runs) {
                run.get();
            }
        } finally {
            pool.shutdownNow();
        }
    }

    private static void exercise(KeyPair pair, Random random) throws Exception {
        MessageDigest md5 = MessageDigest.getInstance("MD5", TestKeys.CINDER);
        MessageDigest sha1 = MessageDigest.getInstance("SHA-1", TestKeys.CINDER);
        MessageDigest sunMd5 = MessageDigest.getInstance("MD5", "SUN");
        MessageDigest sunSha1 = MessageDigest.getInstance("SHA-1", "SUN");
        Signature signer = Signature.getInstance("MD5withRSA", TestKeys.CINDER);
        Signature verifier = Signature.getInstance("MD5withRSA", "SunRsaSign");
        Cipher rc4 = Cipher.getInstance("ARCFOUR", TestKeys.CINDER);
        Cipher sunRc4 = Cipher.getInstance("ARCFOUR", "SunJCE");
        signer.initSign(pair.getPrivate());
        verifier.initVerify(pair.getPublic());
        for (int round = 0; round < ROUNDS; round++) {
            byte[] data = TestKeys.bytes(random, random.nextInt(3000));
            assertArrayEquals(sunMd5.digest(data), md5.digest(data));
            assertArrayEquals(sunSha1.digest(data), sha1.digest(data));

            signer.update(data);
            verifier.update(data);
            assertTrue(verifier.verify(signer.sign()));

            SecretKeySpec key = new SecretKeySpec(TestKeys.bytes(random, 16), "ARCFOUR");
            rc4.init(Cipher.ENCRYPT_MODE, key);
            sunRc4.init(Cipher.ENCRYPT_MODE, key);
            assertArrayEquals(sunRc4.doFinal(data), rc4.doFinal(data));
        }
    }
}
