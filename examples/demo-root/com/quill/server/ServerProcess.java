package com.quill.server;

import com.quill.server.http.admin.AdminRealm;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.GeneralSecurityException;

/**
 * A small stand-in for the server that skiff supervises: it answers HTTP on 127.0.0.1
 * and ends when /stop is asked with the session key that skiff wrote to sk.txt.
 * The port it got is written to http.port in the server root for the admin command.
 * The kit's libraries work inside it: /page is signed with a key the Cinder provider
 * generated (/page.sig, /key.pem), and /admin asks for a password the realm checks.
 */
public final class ServerProcess {
    public static void main(String[] args) throws IOException, GeneralSecurityException {
        Path root = Path.of(System.getProperty("server.root", "."));
        String name = System.getProperty("server.name", "server");
        String key = Files.readString(root.resolve("sk.txt")).trim();
        SignedPage signed = new SignedPage("<html><body><h1>" + name
                + "</h1><p>served under skiff from " + root.toRealPath()
                + ", signed by the Cinder provider</p></body></html>\n", 1024);
        System.err.println("ServerProcess: the Cinder provider generated an RSA key of "
                + signed.keyBits + " bits and signed /page with MD5withRSA");

        HttpServer http = HttpServer.create(new InetSocketAddress(
                InetAddress.getLoopbackAddress(), Integer.getInteger("demo.port", 0)), 0);
        http.createContext("/", exchange -> reply(exchange, 200, signed.page));
        http.createContext("/page", exchange -> reply(exchange, 200, signed.page));
        http.createContext("/page.sig", exchange -> reply(exchange, 200, signed.signature));
        http.createContext("/key.pem", exchange -> reply(exchange, 200, signed.publicKeyPem));
        http.createContext("/admin", exchange -> {
            String account = AdminRealm.authenticate(
                    exchange.getRequestHeaders().getFirst("Authorization"));
            if (account == null) {
                exchange.getResponseHeaders().set("WWW-Authenticate", AdminRealm.CHALLENGE);
                reply(exchange, 401, text("the admin page needs an account's password\n"));
                return;
            }
            reply(exchange, 200, text("admin page: welcome, " + account + "\n"));
        });
        http.createContext("/stop", exchange -> {
            if (!("sk=" + key).equals(exchange.getRequestURI().getQuery())) {
                reply(exchange, 403, text("wrong session key\n"));
                return;
            }
            reply(exchange, 200, text("stopping\n"));
            new Thread(() -> {
                http.stop(0);
                System.exit(0);
            }).start();
        });
        http.start();

        int port = http.getAddress().getPort();
        Files.writeString(root.resolve("http.port"), Integer.toString(port));
        System.err.println("ServerProcess: " + name + " answers on http://127.0.0.1:" + port + "/");
    }

    private static byte[] text(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    private static void reply(HttpExchange exchange, int status, byte[] body) throws IOException {
        exchange.sendResponseHeaders(status, body.length);
        exchange.getResponseBody().write(body);
        exchange.close();
    }
}
