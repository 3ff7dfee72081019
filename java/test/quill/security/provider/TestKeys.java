package quill.security.provider;

import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Provider;
import java.util.EnumMap;
import java.util.Map;
import java.util.Random;

/**
 * What the provider tests share: one provider instance (not installed, so every oracle call
 * names the JDK's provider), key pairs of every tested size from both generators, made once,
 * and a seeded random source whose seed is printed so a failure can be replayed
 * (-Dtest.seed=N).
 */
final class TestKeys {
    static final Provider CINDER = new CinderProvider();
    static final int[] SIZES = {512, 1024, 2048};
    static final long SEED = Long.getLong("test.seed", System.nanoTime());

    /** Which generator made a key pair. */
    enum Origin { JDK, CINDER }

    private static final Map<Origin, Map<Integer, KeyPair>> PAIRS = new EnumMap<>(Origin.class);

    static {
        System.out.println("provider tests: random seed " + SEED);
    }

    private TestKeys() {}

    static synchronized KeyPair pair(Origin origin, int bits) throws GeneralSecurityException {
        Map<Integer, KeyPair> pairs = PAIRS.computeIfAbsent(origin, o -> new java.util.HashMap<>());
        KeyPair pair = pairs.get(bits);
        if (pair == null) {
            KeyPairGenerator generator = origin == Origin.JDK
                    ? KeyPairGenerator.getInstance("RSA", "SunRsaSign")
                    : KeyPairGenerator.getInstance("RSA", CINDER);
            generator.initialize(bits);
            pair = generator.generateKeyPair();
            pairs.put(bits, pair);
        }
        return pair;
    }

    static Random random(long salt) {
        return new Random(SEED ^ salt);
    }

    static byte[] bytes(Random random, int length) {
        byte[] data = new byte[length];
        random.nextBytes(data);
        return data;
    }
}
