package quill.security.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileInputStream;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.Security;
import java.security.cert.X509Certificate;
import javax.crypto.Cipher;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLEngine;
import javax.net.ssl.SSLEngineResult.HandshakeStatus;
import javax.net.ssl.TrustManager;
import javax.net.ssl.X509TrustManager;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The JDK's own TLS stack with the provider installed first: a TLS 1.2 handshake with RSA key
 * exchange, in which the client wraps the pre-master secret and the server decrypts it with
 * the provider's RSA cipher, then one message each way.
 */
class TlsHandshakeTest {
    private static final String SUITE = "TLS_RSA_WITH_AES_128_GCM_SHA256";
    private static final char[] PASSWORD = "changeit".toCharArray();

    @Test
    void rsaKeyExchangeThroughTheProvider(@TempDir Path dir) throws Exception {
        Path keystore = dir.resolve("server.p12");
        Process keytool = new ProcessBuilder(
                Path.of(System.getProperty("java.home"), "bin", "keytool").toString(),
                "-genkeypair", "-alias", "server", "-keyalg", "RSA", "-keysize", "2048",
                "-dname", "CN=localhost", "-validity", "2", "-storetype", "PKCS12",
                "-keystore", keystore.toString(), "-storepass", new String(PASSWORD))
                .inheritIO().start();
        assertEquals(0, keytool.waitFor());

        Security.insertProviderAt(TestKeys.CINDER, 1);
        try {
            assertEquals("Cinder",
                    Cipher.getInstance("RSA/ECB/PKCS1Padding").getProvider().getName());
            SSLEngine server = serverContext(keystore).createSSLEngine();
            server.setUseClientMode(false);
            SSLContext clientContext = SSLContext.getInstance("TLSv1.2");
            clientContext.init(null, new TrustManager[] {new TrustEveryone()}, null);
            SSLEngine client = clientContext.createSSLEngine("localhost", 443);
            client.setUseClientMode(true);
            for (SSLEngine engine : new SSLEngine[] {server, client}) {
                engine.setEnabledProtocols(new String[] {"TLSv1.2"});
                engine.setEnabledCipherSuites(new String[] {SUITE});
            }
            String[] received = exchange(client, server, "ping", "pong");
            assertEquals("ping", received[0]);
            assertEquals("pong", received[1]);
            assertEquals(SUITE, server.getSession().getCipherSuite());
        } finally {
            Security.removeProvider(TestKeys.CINDER.getName());
        }
    }

    private static SSLContext serverContext(Path keystore) throws Exception {
        KeyStore store = KeyStore.getInstance("PKCS12");
        try (InputStream in = new FileInputStream(keystore.toFile())) {
            store.load(in, PASSWORD);
        }
        KeyManagerFactory keys = KeyManagerFactory.getInstance("SunX509");
        keys.init(store, PASSWORD);
        SSLContext context = SSLContext.getInstance("TLSv1.2");
        context.init(keys.getKeyManagers(), null, null);
        return context;
    }

    /**
     * Runs both engines in memory until each has received the other's message; returns what
     * the server and the client received.
     */
    private static String[] exchange(SSLEngine client, SSLEngine server, String fromClient,
            String fromServer) throws Exception {
        int packets = Math.max(client.getSession().getPacketBufferSize(),
                server.getSession().getPacketBufferSize());
        ByteBuffer toServer = ByteBuffer.allocate(packets);
        ByteBuffer toClient = ByteBuffer.allocate(packets);
        ByteBuffer clientOut = ByteBuffer.wrap(fromClient.getBytes(StandardCharsets.UTF_8));
        ByteBuffer serverOut = ByteBuffer.wrap(fromServer.getBytes(StandardCharsets.UTF_8));
        ByteBuffer serverIn = ByteBuffer.allocate(packets);
        ByteBuffer clientIn = ByteBuffer.allocate(packets);
        for (int step = 0; step < 200; step++) {
            client.wrap(clientOut, toServer);
            server.wrap(serverOut, toClient);
            runTasks(client);
            runTasks(server);
            toServer.flip();
            toClient.flip();
            server.unwrap(toServer, serverIn);
            client.unwrap(toClient, clientIn);
            runTasks(client);
            runTasks(server);
            toServer.compact();
            toClient.compact();
            if (serverIn.position() == fromClient.length()
                    && clientIn.position() == fromServer.length()) {
                return new String[] {text(serverIn), text(clientIn)};
            }
        }
        assertTrue(false, "the engines did not finish the exchange");
        return null;
    }

    private static void runTasks(SSLEngine engine) {
        if (engine.getHandshakeStatus() == HandshakeStatus.NEED_TASK) {
            Runnable task;
            while ((task = engine.getDelegatedTask()) != null) {
                task.run();
            }
        }
    }

    private static String text(ByteBuffer buffer) {
        return new String(buffer.array(), 0, buffer.position(), StandardCharsets.UTF_8);
    }

    /** The test's client trusts the throwaway certificate it is shown. */
    private static final class TrustEveryone implements X509TrustManager {
        @Override
        public void checkClientTrusted(X509Certificate[] chain, String authType) {}

        @Override
        public void checkServerTrusted(X509Certificate[] chain, String authType) {}

        @Override
        public X509Certificate[] getAcceptedIssuers() {
            return new X509Certificate[0];
        }
    }
}
