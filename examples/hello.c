// SPDX-License-Identifier: GPL-3.0-or-later
/* Says hello over the UART once a second and echoes every byte it receives:
   an ATmega8 at its factory 1 MHz clock, 9600 baud 8N1 (U2X on, UBRR 12 is
   9615 baud, 0.2 % fast). The program to watch on the Terminal page of the
   simulated chip. */
#define F_CPU 1000000UL
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

static const char hello[] = "Hallo von Korvane\r\n";

/* Bytes waiting for the transmitter: echoes from the receive interrupt and
   the hello line from the main loop. A byte that finds it full is dropped. */
#define QUEUE_SIZE 64
static volatile uint8_t queue[QUEUE_SIZE];
static volatile uint8_t head, tail;
static volatile uint8_t second;

/* Called with interrupts off. */
static void push(uint8_t byte) {
  const uint8_t next = (uint8_t)((head + 1) % QUEUE_SIZE);
  if (next == tail) return;
  queue[head] = byte;
  head = next;
  UCSRB |= _BV(UDRIE);
}

ISR(USART_UDRE_vect) {
  if (head == tail) {
    UCSRB &= (uint8_t)~_BV(UDRIE);
    return;
  }
  UDR = queue[tail];
  tail = (uint8_t)((tail + 1) % QUEUE_SIZE);
}

ISR(USART_RXC_vect) {
  /* The status belongs to the byte at the front and must be read first; a
     byte with a framing error never was one, so it is not echoed. */
  const uint8_t status = UCSRA;
  const uint8_t byte = UDR;
  if (!(status & _BV(FE))) push(byte);
}

ISR(TIMER1_COMPA_vect) { second = 1; }

int main(void) {
  UBRRH = 0;
  UBRRL = 12;
  UCSRA = _BV(U2X);
  /* UCSRC keeps its reset value: 8 data bits, no parity, one stop bit. */
  UCSRB = _BV(RXCIE) | _BV(RXEN) | _BV(TXEN);

  /* Timer 1 counts F_CPU / 64 = 15625 per second and clears at the match. */
  OCR1A = F_CPU / 64 - 1;
  TCCR1B = _BV(WGM12) | _BV(CS11) | _BV(CS10);
  TIMSK |= _BV(OCIE1A);

  second = 1; /* the first line right away */
  sei();
  for (;;) {
    if (!second) continue;
    cli();
    second = 0;
    for (const char *c = hello; *c; ++c) push((uint8_t)*c);
    sei();
  }
}
