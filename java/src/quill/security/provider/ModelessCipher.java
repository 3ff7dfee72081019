package quill.security.provider;

import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.SecureRandom;
import javax.crypto.CipherSpi;
import javax.crypto.NoSuchPaddingException;

/**
 * What the provider's two ciphers share: no mode of operation (ECB or NONE are accepted as
 * names for none), one padding, no blocks, no IV and no AlgorithmParameters.
 */
abstract class ModelessCipher extends CipherSpi {
    private final String algorithm;
    private final String padding;

    ModelessCipher(String algorithm, String padding) {
        this.algorithm = algorithm;
        this.padding = padding;
    }

    @Override
    protected void engineSetMode(String name) throws NoSuchAlgorithmException {
        if (!name.equalsIgnoreCase("ECB") && !name.equalsIgnoreCase("NONE")) {
            throw new NoSuchAlgorithmException(algorithm + " has no mode " + name);
        }
    }

    @Override
    protected void engineSetPadding(String name) throws NoSuchPaddingException {
        if (!name.equalsIgnoreCase(padding)) {
            throw new NoSuchPaddingException(algorithm + " has " + padding + " only, not " + name);
        }
    }

    @Override
    protected int engineGetBlockSize() {
        return 0;
    }

    @Override
    protected byte[] engineGetIV() {
        return null;
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return null;
    }

    @Override
    protected void engineInit(int opmode, Key key, AlgorithmParameters params,
            SecureRandom random) throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params != null) {
            throw new InvalidAlgorithmParameterException(algorithm + " takes no parameters");
        }
        engineInit(opmode, key, random);
    }
}
