import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.Provider;
import java.security.Signature;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import quill.security.provider.CinderProvider;

/**
 * The Cinder provider beside the JDK's own providers (SunRsaSign, SUN, SunJCE), measured in
 * the same run: each operation is warmed up on both sides, then timed in paired rounds
 * (Cinder, JDK, Cinder, JDK, ...); the table shows the medians and their ratio (JDK time
 * over Cinder time, so above 1 means Cinder is faster). Arguments, when given, keep only the
 * operations whose names start with one of them ("SHA-1", "MD5withRSA sign").
 */
public final class ProviderBench {
    private static final int ROUNDS = 11;
    private static final long SAMPLE_NANOS = 100_000_000L;
    private static final long WARMUP_NANOS = 1_500_000_000L;

    /** One timed operation, set up beforehand. */
    private interface Operation {
        void run() throws Exception;
    }

    private record Row(String name, String peer, double ours, double theirs, double octets) {}

    private static List<String> selected = List.of();

    public static void main(String[] args) throws Exception {
        selected = List.of(args);
        Provider cinder = new CinderProvider();
        Random random = new Random(1);
        List<Row> rows = new ArrayList<>();
        for (int bits : new int[] {1024, 2048}) {
            KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA", "SunRsaSign");
            generator.initialize(bits);
            KeyPair pair = generator.generateKeyPair();
            byte[] message = bytes(random, 32);
            rows.add(compare("MD5withRSA sign " + bits, "SunRsaSign", 0,
                    signing(Signature.getInstance("MD5withRSA", cinder), pair, message),
                    signing(Signature.getInstance("MD5withRSA", "SunRsaSign"), pair, message)));
            Signature signer = Signature.getInstance("MD5withRSA", "SunRsaSign");
            signer.initSign(pair.getPrivate());
            signer.update(message);
            byte[] signature = signer.sign();
            rows.add(compare("MD5withRSA verify " + bits, "SunRsaSign", 0,
                    verifying(Signature.getInstance("MD5withRSA", cinder), pair, message,
                            signature),
                    verifying(Signature.getInstance("MD5withRSA", "SunRsaSign"), pair, message,
                            signature)));
        }
        for (String algorithm : new String[] {"SHA-1", "MD5"}) {
            for (int length : new int[] {16, 1024, 65536}) {
                byte[] data = bytes(random, length);
                MessageDigest ours = MessageDigest.getInstance(algorithm, cinder);
                MessageDigest theirs = MessageDigest.getInstance(algorithm, "SUN");
                rows.add(compare(algorithm + " " + size(length), "SUN", length,
                        () -> ours.digest(data), () -> theirs.digest(data)));
            }
        }
        byte[] data = bytes(random, 16384);
        byte[] out = new byte[data.length];
        SecretKeySpec key = new SecretKeySpec(bytes(random, 16), "ARCFOUR");
        Cipher ours = Cipher.getInstance("ARCFOUR", cinder);
        Cipher theirs = Cipher.getInstance("ARCFOUR", "SunJCE");
        ours.init(Cipher.ENCRYPT_MODE, key);
        theirs.init(Cipher.ENCRYPT_MODE, key);
        rows.add(compare("RC4 " + size(data.length), "SunJCE", data.length,
                () -> ours.update(data, 0, data.length, out, 0),
                () -> theirs.update(data, 0, data.length, out, 0)));

        System.out.printf(
                "Cinder provider vs the JDK's providers (%s %s), %d paired rounds, medians%n",
                System.getProperty("java.vm.name"), System.getProperty("java.version"), ROUNDS);
        System.out.printf("%-24s %14s %14s %-11s %7s%n", "operation", "Cinder", "JDK", "peer",
                "ratio");
        for (Row row : rows) {
            if (row == null) {
                continue;
            }
            System.out.printf("%-24s %14s %14s %-11s %7.2f%n", row.name(),
                    figure(row.ours(), row.octets()), figure(row.theirs(), row.octets()),
                    row.peer(), row.theirs() / row.ours());
        }
    }

    private static Operation signing(Signature signature, KeyPair pair, byte[] message)
            throws Exception {
        signature.initSign(pair.getPrivate());
        return () -> {
            signature.update(message);
            signature.sign();
        };
    }

    private static Operation verifying(Signature signature, KeyPair pair, byte[] message,
            byte[] expected) throws Exception {
        signature.initVerify(pair.getPublic());
        return () -> {
            signature.update(message);
            if (!signature.verify(expected)) {
                throw new IllegalStateException("the signature did not verify");
            }
        };
    }

    /** Nanoseconds per operation, the median of the paired rounds of each side. */
    private static Row compare(String name, String peer, double octets, Operation ours,
            Operation theirs) throws Exception {
        if (!selected.isEmpty() && selected.stream().noneMatch(name::startsWith)) {
            return null;
        }
        time(ours, WARMUP_NANOS);
        time(theirs, WARMUP_NANOS);
        double[] oursTimes = new double[ROUNDS];
        double[] theirTimes = new double[ROUNDS];
        for (int round = 0; round < ROUNDS; round++) {
            oursTimes[round] = time(ours, SAMPLE_NANOS);
            theirTimes[round] = time(theirs, SAMPLE_NANOS);
        }
        return new Row(name, peer, median(oursTimes), median(theirTimes), octets);
    }

    private static double time(Operation operation, long nanos) throws Exception {
        long count = 0;
        long start = System.nanoTime();
        long elapsed;
        do {
            for (int i = 0; i < 16; i++) {
                operation.run();
            }
            count += 16;
            elapsed = System.nanoTime() - start;
        } while (elapsed < nanos);
        return (double) elapsed / count;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    /** Microseconds per operation, with the throughput where octets are processed. */
    private static String figure(double nanos, double octets) {
        if (octets == 0) {
            return String.format("%.1f us", nanos / 1000);
        }
        return String.format("%.0f MB/s", octets * 1000 / nanos);
    }

    private static String size(int octets) {
        return octets >= 1024 ? octets / 1024 + " KiB" : octets + " octets";
    }

    private static byte[] bytes(Random random, int length) {
        byte[] data = new byte[length];
        random.nextBytes(data);
        return data;
    }
}
