import java.nio.charset.StandardCharsets;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Security;
import java.security.Signature;

/**
 * Run from an installed root: registers the Cinder provider from the installed cinder.jar,
 * signs with a key it generates through the installed bridge, and checks the signature with
 * the JDK's own provider. Prints "provider ok" and ends with 0 when all of that held.
 */
public class ProviderCheck {
    public static void main(String[] args) throws Exception {
        Security.insertProviderAt(new quill.security.provider.CinderProvider(), 1);
        KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA", "Cinder");
        generator.initialize(1024);
        KeyPair pair = generator.generateKeyPair();
        byte[] data = "a page from the installed kit".getBytes(StandardCharsets.US_ASCII);

        Signature signer = Signature.getInstance("MD5withRSA", "Cinder");
        signer.initSign(pair.getPrivate());
        signer.update(data);
        byte[] signature = signer.sign();

        Signature verifier = Signature.getInstance("MD5withRSA", "SunRsaSign");
        verifier.initVerify(pair.getPublic());
        verifier.update(data);
        if (!verifier.verify(signature)) {
            System.out.println("the JDK did not verify the provider's signature");
            System.exit(1);
        }
        System.out.println("provider ok");
    }
}
