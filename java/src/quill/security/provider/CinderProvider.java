package quill.security.provider;

import java.security.InvalidParameterException;
import java.security.NoSuchAlgorithmException;
import java.security.Provider;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;

/**
 * The Cinder security provider: the kit's native MD5, SHA-1, MD5withRSA, MD2withRSA, RSA key
 * generation, RSA/ECB/PKCS1Padding and ARCFOUR behind the JCA. Install it with
 * {@code Security.insertProviderAt(new CinderProvider(), 1)} or name it in java.security.
 * Its natives come from libcinder_jni (java.library.path or LD_LIBRARY_PATH).
 */
public final class CinderProvider extends Provider {
    private static final long serialVersionUID = 1L;

    private static final String RSA_KEYS =
            "java.security.interfaces.RSAPublicKey|java.security.interfaces.RSAPrivateKey";

    public CinderProvider() {
        super("Cinder", "1.0", "Cinder provider (native MD5, SHA-1, MD5withRSA, MD2withRSA, "
                + "RSA key pairs, RSA/ECB/PKCS1Padding, ARCFOUR)");
        add("MessageDigest", "MD5", MessageDigests.MD5Spi.class, MessageDigests.MD5Spi::new,
                List.of("1.2.840.113549.2.5"), Map.of());
        add("MessageDigest", "SHA-1", MessageDigests.SHA1Spi.class, MessageDigests.SHA1Spi::new,
                List.of("SHA1", "SHA", "1.3.14.3.2.26"), Map.of());
        add("Signature", "MD5withRSA", RSASignatures.MD5withRSA.class,
                RSASignatures.MD5withRSA::new, List.of("MD5/RSA", "1.2.840.113549.1.1.4"),
                Map.of("SupportedKeyClasses", RSA_KEYS));
        add("Signature", "MD2withRSA", RSASignatures.MD2withRSA.class,
                RSASignatures.MD2withRSA::new, List.of("MD2/RSA", "1.2.840.113549.1.1.2"),
                Map.of("SupportedKeyClasses", RSA_KEYS));
        add("KeyPairGenerator", "RSA", RSAKeyPairGenerator.class, RSAKeyPairGenerator::new,
                List.of("1.2.840.113549.1.1.1"), Map.of());
        add("Cipher", "RSA", RSACipher.class, RSACipher::new, List.of(), Map.of(
                "SupportedModes", "ECB|NONE", "SupportedPaddings", "PKCS1PADDING",
                "SupportedKeyClasses", RSA_KEYS));
        add("Cipher", "ARCFOUR", RC4Cipher.class, RC4Cipher::new, List.of("RC4"), Map.of(
                "SupportedModes", "ECB|NONE", "SupportedPaddings", "NOPADDING",
                "SupportedKeyFormats", "RAW"));
    }

    private void add(String type, String algorithm, Class<?> implementation,
            Supplier<Object> factory, List<String> aliases, Map<String, String> attributes) {
        putService(new Engine(this, type, algorithm, implementation.getName(), aliases, attributes,
                factory));
    }

    /** A service that makes its engine directly, without reflection. */
    private static final class Engine extends Service {
        private final Supplier<Object> factory;

        Engine(Provider provider, String type, String algorithm, String className,
                List<String> aliases, Map<String, String> attributes, Supplier<Object> factory) {
            super(provider, type, algorithm, className, aliases, attributes);
            this.factory = factory;
        }

        @Override
        public Object newInstance(Object constructorParameter) throws NoSuchAlgorithmException {
            if (constructorParameter != null) {
                throw new InvalidParameterException(
                        getType() + " engines take no constructor parameter");
            }
            return factory.get();
        }
    }
}
