package quill.security.ember;

import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.interfaces.RSAPublicKey;

/** RSA keys from the JDK's own generator, the oracle of the tests. */
final class JdkKeys {
    private JdkKeys() {}

    static KeyPair pair(int bits) throws Exception {
        KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA");
        generator.initialize(bits);
        return generator.generateKeyPair();
    }

    /**
     * Our public key of the pair; BigInteger's octets may carry a leading zero, which the
     * native drops.
     */
    static quill.security.ember.RSAPublicKey publicKey(KeyPair pair) {
        RSAPublicKey key = (RSAPublicKey) pair.getPublic();
        return new quill.security.ember.RSAPublicKey(
                key.getModulus().toByteArray(), key.getPublicExponent().toByteArray());
    }
}
